/*
 * Gives tests a scratch folder that lives as long as its temp_dir object, and helpers that move
 * whole files as raw bytes. A file that cannot be opened reads as an empty string.
 */
#include "files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace cli {

temp_dir::temp_dir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tanager-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp fills in the X's in place, so it needs a writable, terminated buffer.
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

temp_dir::~temp_dir()
{
    // With an error_code, remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

bool file_exists(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace cli
