// Files for tests: a fresh folder removed with the object, whole-file read
// and write.
#pragma once

#include <string>

namespace cli {

struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

std::string read_file(const std::string &path);
void        write_file(const std::string &path, const std::string &data);
bool        file_exists(const std::string &path);

}  // namespace cli
