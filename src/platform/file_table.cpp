// placeholder until the real file table lands
#include "platform/file_table.h"
namespace tq {
struct FileTable::Open {};
struct FileTable::Staged {};
std::string_view error_message(int) { return "error"; }
FileTable::FileTable(std::filesystem::path folder) : folder_(std::move(folder)) {}
FileTable::~FileTable() = default;
int FileTable::open(std::string_view, FileMode, int) { return 53; }
int FileTable::close(int) { return 0; }
int FileTable::write_line(int, std::string_view) { return 52; }
int FileTable::read_field(int, std::string& out) { out.clear(); return 52; }
int FileTable::read_float_at(int, std::int64_t, float& out) { out = 0; return 52; }
int FileTable::write_float_at(int, std::int64_t, float) { return 52; }
bool FileTable::exists(std::string_view) const { return false; }
void FileTable::begin_batch() {}
int FileTable::commit_batch() { return 0; }
void FileTable::drop_batch() {}
void FileTable::close_all() {}
}  // namespace tq
