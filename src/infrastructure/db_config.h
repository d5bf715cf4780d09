// Where the database file lies: "app.db" in the data folder. The composition creates one and
// hands its path to the repository's initialisation.
#pragma once

#include <string>

namespace quillbend::infrastructure {

struct DbConfig {
  // Env::AppDataDir() + "/app.db".
  std::string Path() const;
};

}  // namespace quillbend::infrastructure
