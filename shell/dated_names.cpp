/*
 * Builds a file name from the local time, counting up from 2 until the folder has no such entry.
 */
#include "shell/dated_names.h"

#include <ctime>
#include <filesystem>
#include <system_error>

std::string new_dated_name(const std::string& folder, const char* suffix)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "saved";
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string name = std::string(stamp) + suffix;
    std::error_code error;
    // A failed lookup gives false through `error`, which ends the loop instead of throwing.
    for (int n = 2; std::filesystem::exists(std::filesystem::path(folder) / name, error); ++n)
        name = std::string(stamp) + "-" + std::to_string(n) + suffix;
    return name;
}
