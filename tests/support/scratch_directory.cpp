/*
 * Creates a uniquely named temporary folder, can make it the working directory, and undoes both on
 * destruction. A non-empty path_ and a true entered_ record how far the constructor got, and the
 * destructor undoes just those steps.
 */
#include "support/scratch_directory.h"

#include <string>
#include <system_error>

#include <stdlib.h>

#include <gtest/gtest.h>

ScratchDirectory::ScratchDirectory(std::string_view stem, bool enter)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp writes the unique suffix over the X's in place, so pattern names the real folder
    // only after this call.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary folder " << pattern;
        return;
    }
    path_ = pattern;
    if (enter) {
        std::error_code error;
        previous_ = std::filesystem::current_path(error);
        std::filesystem::current_path(path_, error);
        entered_ = !error;
        EXPECT_TRUE(entered_) << "cannot enter " << path_ << ": " << error.message();
    }
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    if (entered_)
        std::filesystem::current_path(previous_, ignored);
    if (!path_.empty()) {
        // A test may have taken the write permission away.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
}
