// Shared test doubles that record what was called.
#pragma once
