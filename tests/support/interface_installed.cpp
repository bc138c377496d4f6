// The program's tests run the shell as the program does, with the interface
// installed over it (shell/main.cpp), before any test starts.
#include "ui/interface.h"

namespace {

const bool interface_installed = [] {
    install_interface();
    return true;
}();

}  // namespace
