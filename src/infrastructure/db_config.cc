#include "infrastructure/db_config.h"

#include "application/env.h"

namespace quillbend::infrastructure {

std::string DbConfig::Path() const { return application::Env::AppDataDir() + "/app.db"; }

}  // namespace quillbend::infrastructure
