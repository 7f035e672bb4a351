#include "support/TestEnv.h"

// The widget-free build has no settings, keychain, windows or busy pointer.
namespace TestEnv {

void InitDesktop() {}
void ResetDesktop() {}

}  // namespace TestEnv
