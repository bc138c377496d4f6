/*
 * Gives each instance an empty folder named from the process id and a counter, and removes it on
 * destruction without throwing if deletion fails.
 */
#include "machine_state.h"

#include <atomic>
#include <unistd.h>

ScratchDirectory::ScratchDirectory()
{
    static std::atomic<int> counter{0};
    path = std::filesystem::temp_directory_path() /
           ("kavrel-machine-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
