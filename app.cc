#include "app.h"

namespace tplforge {

const char* const currentVersion = "1.3.0";

int App::Run() { return 0; }
int App::selfUpdate() { return 1; }

}  // namespace tplforge
