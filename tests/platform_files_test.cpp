/*
 * Tests FileTable directly on a temporary folder. It covers reading text files as comma-separated
 * fields, writing CRLF lines, and reading and writing 4-byte little-endian floats at 1-based byte
 * positions. It also covers the numeric error codes and their messages, refusal of names that
 * leave the folder, and batches that stage every write until commit_batch replaces the real files
 * together. Each test builds its own TempFolder and FileTable and judges results by the bytes on
 * disk, so anything staged shows only through the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_table.h"
#include "support.h"

namespace tq {
namespace {

using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// Builds the file image of a float, lowest byte first, as write_float_at is expected to store it.
// 1.0f has bits 0x3F800000, so it gives bytes 00 00 80 3F.
std::string le_bytes(float f) {
  auto bits = std::bit_cast<std::uint32_t>(f);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return s;
}

// Sorted so that comparisons do not depend on directory iteration order. Subfolders are listed
// too, so stray temporary files or folders show up.
std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One read case: the raw file bytes and the fields read_field must return, in order.
struct FieldCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> fields;  // then the next read_field gives "" and 62
};

TEST(FileTableReadField, FieldsUntilInputPastEnd) {
  // CR, LF, CR LF and LF CR each end one line, but CR CR counts as two. Blanks and tabs around a
  // field are trimmed. A quoted field keeps commas, blanks and line ends, and whatever follows its
  // closing quote up to the comma is dropped. Byte 26 ends the file even inside quotes, and a
  // trailing comma gives no empty last field.
  const std::vector<FieldCase> cases = {
      {"empty file", "", {}},
      {"eight empty lines", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
       {"", "", "", "", "", "", "", ""}},
      {"blanks around a comma", " Bob , x", {"Bob", "x"}},
      {"tabs skipped and trimmed", "\t a\t \r\n", {"a"}},
      {"every line end", "a\rb\nc\r\nd\n\re\r\n", {"a", "b", "c", "d", "e"}},
      {"LF CR is one line end", "a\n\r\n\rb", {"a", "", "b"}},
      {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
      {"quoted field keeps commas and line ends", "\"x, y\r\nz\" junk,after\r\n", {"x, y\r\nz", "after"}},
      {"quoted field keeps blanks", "\"  pad  \"\r\n", {"  pad  "}},
      {"unclosed quote runs to the end", "\"abc", {"abc"}},
      {"quote inside a field is kept", "a\"b\r\n", {"a\"b"}},
      {"byte 26 ends the file", "a,b\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"byte 26 inside quotes ends the file", "\"ab\x1a" "cd\"\r\n", {"ab"}},
      {"byte 26 at the start", "\x1a" "abc", {}},
      {"trailing comma", "a,", {"a"}},
      {"blank line of blanks", "   \r\nx", {"", "x"}},
      {"last line without line end", "one\r\ntwo", {"one", "two"}},
      {"high bytes kept", "\xe9t\xe9\r\n", {"\xe9t\xe9"}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder and table per case, so one case's open file or bytes cannot leak into the
    // next.
    TempFolder dir;
    write_bytes(dir / "f.dat", c.bytes);
    FileTable t(dir.path());
    ASSERT_EQ(t.open("f.dat", FileMode::Read, 1), 0);
    for (const std::string& want : c.fields) {
      // Seeded with "?" so that a string read_field never wrote would show.
      std::string got = "?";
      EXPECT_EQ(t.read_field(1, got), 0);
      EXPECT_EQ(got, want);
    }
    std::string got = "?";
    // At the end, read_field returns 62 and also empties the string, and it keeps doing so on a
    // second call.
    EXPECT_EQ(t.read_field(1, got), err::kInputPastEnd);
    EXPECT_EQ(got, "");
    EXPECT_EQ(t.read_field(1, got), err::kInputPastEnd);
    EXPECT_EQ(t.close(1), 0);
  }
}

TEST(FileTableReadField, HugeLineIsReadWhole) {
  TempFolder dir;
  // 1 << 20 is 1,048,576 bytes on one line. read_field must return it whole and then go on to the
  // next line.
  std::string line(1 << 20, 'q');
  write_bytes(dir / "big.dat", line + "\r\nend\r\n");
  FileTable t(dir.path());
  ASSERT_EQ(t.open("big.dat", FileMode::Read, 1), 0);
  std::string got;
  EXPECT_EQ(t.read_field(1, got), 0);
  EXPECT_EQ(got.size(), line.size());
  EXPECT_EQ(t.read_field(1, got), 0);
  EXPECT_EQ(got, "end");
}

TEST(FileTableWrite, LinesEndInCrLfAndOpeningEmptiesTheFile) {
  TempFolder dir;
  write_bytes(dir / "t.dat", "old contents\r\n");
  FileTable t(dir.path());
  ASSERT_EQ(t.open("t.dat", FileMode::Write, 1), 0);
  EXPECT_EQ(read_bytes(dir / "t.dat"), "");  // emptied even before anything is written
  EXPECT_EQ(t.write_line(1, "Bob"), 0);
  EXPECT_EQ(t.write_line(1, ""), 0);
  EXPECT_EQ(t.write_line(1, " 12"), 0);
  EXPECT_EQ(t.close(1), 0);
  EXPECT_EQ(read_bytes(dir / "t.dat"), "Bob\r\n\r\n 12\r\n");

  // Write mode also creates a missing file, which stays empty until something is written.
  ASSERT_EQ(t.open("new.dat", FileMode::Write, 1), 0);
  EXPECT_EQ(t.close(1), 0);
  EXPECT_TRUE(t.exists("new.dat"));
  EXPECT_EQ(read_bytes(dir / "new.dat"), "");
}

TEST(FileTablePositional, FloatsAtOneBasedPositions) {
  TempFolder dir;
  FileTable t(dir.path());
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  float v = -1;
  // Reading beyond the end of an empty file is not an error; the missing bytes read as zero.
  EXPECT_EQ(t.read_float_at(2, 4, v), 0);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(t.write_float_at(2, 4, 1.5f), 0);
  // Position 4 is 1-based, so the float takes bytes 4 to 7 and the three bytes before it are
  // zeros.
  EXPECT_EQ(read_bytes(dir / "b.dat"), std::string(3, '\0') + le_bytes(1.5f));  // 7 bytes

  EXPECT_EQ(t.write_float_at(2, 12, -250.0f), 0);  // past the end: zeros in between
  // Bytes 12 to 15 hold -250 and bytes 8 to 11 are zero-filled, so the file is now 15 bytes.
  EXPECT_EQ(read_bytes(dir / "b.dat"), std::string(3, '\0') + le_bytes(1.5f) + std::string(4, '\0') + le_bytes(-250.0f));
  EXPECT_EQ(t.read_float_at(2, 4, v), 0);
  EXPECT_EQ(v, 1.5f);
  EXPECT_EQ(t.read_float_at(2, 8, v), 0);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(t.read_float_at(2, 12, v), 0);
  EXPECT_EQ(v, -250.0f);
  EXPECT_EQ(t.read_float_at(2, 1000, v), 0);  // wholly past the end
  EXPECT_EQ(v, 0.0f);

  EXPECT_EQ(t.write_float_at(2, 1, 2.0f), 0);  // overwrites without shortening
  EXPECT_EQ(read_bytes(dir / "b.dat").size(), 15u);
  // close(1) on a number never opened still returns 0.
  EXPECT_EQ(t.close(1), 0);
  EXPECT_EQ(t.close(2), 0);
}

TEST(FileTablePositional, ExistingFileOpensUnchangedAndPartialReadsPadWithZeros) {
  TempFolder dir;
  std::string bytes = "\x01\x02\x03" + le_bytes(3.0f) + "\x7f\x01";
  write_bytes(dir / "b.dat", bytes);
  FileTable t(dir.path());
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  EXPECT_EQ(read_bytes(dir / "b.dat"), bytes);
  float v = 0;
  EXPECT_EQ(t.read_float_at(2, 4, v), 0);
  EXPECT_EQ(v, 3.0f);
  EXPECT_EQ(t.read_float_at(2, 8, v), 0);  // bytes 7f 01 then two missing
  // The file is 9 bytes, so position 8 gets bytes 8 and 9 (7F and 01) plus two missing bytes read
  // as zeros. The little-endian bits are therefore 0x0000017F.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0x0000017Fu);
  EXPECT_EQ(t.close(2), 0);
  // Opening, reading and closing in positional mode leave an existing file unchanged byte for
  // byte.
  EXPECT_EQ(read_bytes(dir / "b.dat"), bytes);
}

TEST(FileTablePositional, PositionBelowOneIsBadRecordNumber) {
  TempFolder dir;
  FileTable t(dir.path());
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  float v = 7;
  EXPECT_EQ(t.read_float_at(2, 0, v), err::kBadRecordNumber);
  // A refused read still sets the variable to 0.
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(t.write_float_at(2, -3, 1.0f), err::kBadRecordNumber);
  // The refused write did not touch the file, which has existed empty since the open.
  EXPECT_EQ(read_bytes(dir / "b.dat"), "");
}

TEST(FileTableErrors, NumbersModesAndMissingFiles) {
  TempFolder dir;
  write_bytes(dir / "a.dat", "x\r\n");
  FileTable t(dir.path());
  std::string s;
  float v = 0;
  EXPECT_EQ(t.open("missing.dat", FileMode::Read, 1), err::kFileNotFound);
  EXPECT_EQ(t.read_field(1, s), err::kBadFileNameOrNumber);  // not opened
  EXPECT_EQ(t.close(1), 0);                                  // closing a number not open does nothing
  // File numbers 0 and 256 are refused, while 1, 2 and 3 are accepted below.
  EXPECT_EQ(t.open("a.dat", FileMode::Read, 0), err::kBadFileNameOrNumber);
  EXPECT_EQ(t.open("a.dat", FileMode::Read, 256), err::kBadFileNameOrNumber);

  ASSERT_EQ(t.open("a.dat", FileMode::Read, 1), 0);
  EXPECT_EQ(t.open("b.dat", FileMode::Write, 1), err::kFileAlreadyOpen);
  // A refused open on a number already in use must not create the file it named.
  EXPECT_FALSE(t.exists("b.dat"));
  EXPECT_EQ(t.write_line(1, "no"), err::kBadFileMode);
  EXPECT_EQ(t.read_float_at(1, 1, v), err::kBadFileMode);
  EXPECT_EQ(t.write_float_at(1, 1, 1.0f), err::kBadFileMode);

  ASSERT_EQ(t.open("w.dat", FileMode::Write, 2), 0);
  EXPECT_EQ(t.read_field(2, s), err::kBadFileMode);
  ASSERT_EQ(t.open("p.dat", FileMode::Positional, 3), 0);
  EXPECT_EQ(t.read_field(3, s), err::kBadFileMode);
  EXPECT_EQ(t.write_line(3, "no"), err::kBadFileMode);
  // close_all frees every number, so number 1 reads as not open, and the Read-mode file is left as
  // it was.
  t.close_all();
  EXPECT_EQ(t.read_field(1, s), err::kBadFileNameOrNumber);
  EXPECT_EQ(read_bytes(dir / "a.dat"), "x\r\n");
}

TEST(FileTableErrors, NamesReachingOutOfTheFolderAreRefused) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "sub");
  write_bytes(dir / "sub" / "in.dat", "x");
  FileTable t(dir.path() / "sub");
  // Every one of these is refused: empty and dot names, parent paths with either slash, a
  // subfolder path, an absolute path, and a name with an embedded NUL byte.
  const std::vector<std::string> bad = {"", ".", "..", "../in.dat", "sub/in.dat", "..\\x.dat", "/etc/passwd",
                                        std::string("a\0b", 3)};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(t.exists(name));
    for (FileMode m : {FileMode::Read, FileMode::Write, FileMode::Positional})
      EXPECT_EQ(t.open(name, m, 1), err::kBadFileName);
  }
  // No refused open created anything in the folder above the table's own folder.
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"sub"});
  // A name made of an empty player name and the save suffix is an ordinary name.
  EXPECT_EQ(t.open(" qmk save a.dat", FileMode::Write, 1), 0);
  EXPECT_EQ(t.close(1), 0);
  EXPECT_TRUE(t.exists(" qmk save a.dat"));
  EXPECT_TRUE(t.exists("in.dat"));
}

// A folder bearing a file's name is not a file to exists, and opening it in any mode gives 75, not
// 53.
TEST(FileTableErrors, FoldersAreNoFiles) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "d.dat");
  FileTable t(dir.path());
  EXPECT_FALSE(t.exists("d.dat"));
  EXPECT_EQ(t.open("d.dat", FileMode::Read, 1), err::kPathFileAccessError);
  EXPECT_EQ(t.open("d.dat", FileMode::Write, 1), err::kPathFileAccessError);
  EXPECT_EQ(t.open("d.dat", FileMode::Positional, 1), err::kPathFileAccessError);
}

TEST(FileTableErrors, MissingFolderIsPathNotFound) {
  TempFolder dir;
  FileTable t(dir.path() / "gone");
  // Without the folder, Write and Positional opens give 76 while Read gives 53. A batch open fails
  // the same way.
  EXPECT_EQ(t.open("a.dat", FileMode::Write, 1), err::kPathNotFound);
  EXPECT_EQ(t.open("a.dat", FileMode::Positional, 1), err::kPathNotFound);
  EXPECT_EQ(t.open("a.dat", FileMode::Read, 1), err::kFileNotFound);
  t.begin_batch();
  EXPECT_EQ(t.open("a.dat", FileMode::Write, 1), err::kPathNotFound);
  // A batch that staged nothing commits with 0.
  EXPECT_EQ(t.commit_batch(), 0);
}

TEST(FileTableErrors, WriteProtectedFileIsPermissionDenied) {
  TempFolder dir;
  write_bytes(dir / "ro.dat", "keep");
  std::filesystem::permissions(dir / "ro.dat", std::filesystem::perms::owner_read);
  // If the file can still be opened for update, this process is not held to file permissions, so
  // refusal cannot be shown and the test is skipped.
  if (std::FILE* probe = std::fopen((dir / "ro.dat").string().c_str(), "r+b")) {
    std::fclose(probe);
    GTEST_SKIP() << "running with rights that ignore file permissions";
  }
  FileTable t(dir.path());
  EXPECT_EQ(t.open("ro.dat", FileMode::Write, 1), err::kPermissionDenied);
  EXPECT_EQ(t.open("ro.dat", FileMode::Positional, 1), err::kPermissionDenied);
  // The refused Write open did not empty the file.
  EXPECT_EQ(read_bytes(dir / "ro.dat"), "keep");
}

TEST(FileTableErrors, MessagesOfEveryNumber) {
  const std::vector<std::pair<int, std::string>> table = {
      {5, "Illegal function call"},  {52, "Bad file name or number"}, {53, "File not found"},
      {54, "Bad file mode"},         {55, "File already open"},       {62, "Input past end of file"},
      {63, "Bad record number"},     {64, "Bad file name"},           {68, "Device unavailable"},
      {70, "Permission denied"},     {75, "Path/File access error"},  {76, "Path not found"},
  };
  for (const auto& [n, text] : table) EXPECT_EQ(error_message(n), text) << n;
}

// ---- batches ------------------------------------------------------------------

TEST(FileTableBatch, CommitReplacesAllFilesTogether) {
  TempFolder dir;
  write_bytes(dir / "a.dat", "old\r\n");
  write_bytes(dir / "b.dat", le_bytes(1.0f) + le_bytes(2.0f));
  FileTable t(dir.path());
  t.begin_batch();
  ASSERT_EQ(t.open("a.dat", FileMode::Write, 1), 0);
  ASSERT_EQ(t.write_line(1, "new"), 0);
  ASSERT_EQ(t.close(1), 0);
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  float v = 0;
  EXPECT_EQ(t.read_float_at(2, 5, v), 0);  // the staged copy holds the old bytes
  EXPECT_EQ(v, 2.0f);
  // Overwrites bytes 1 to 4 of the staged copy; bytes 5 to 8 keep the old 2.0.
  ASSERT_EQ(t.write_float_at(2, 1, 9.0f), 0);
  ASSERT_EQ(t.close(2), 0);
  ASSERT_EQ(t.open("c.dat", FileMode::Write, 1), 0);  // left open: the commit closes it
  ASSERT_EQ(t.write_line(1, "c"), 0);

  // Nothing has reached the real files yet.
  EXPECT_EQ(read_bytes(dir / "a.dat"), "old\r\n");
  EXPECT_EQ(read_bytes(dir / "b.dat"), le_bytes(1.0f) + le_bytes(2.0f));
  EXPECT_FALSE(t.exists("c.dat"));

  // The commit writes every staged file into the folder and closes files still open in the batch,
  // here number 1 with c.dat.
  EXPECT_EQ(t.commit_batch(), 0);
  EXPECT_EQ(read_bytes(dir / "a.dat"), "new\r\n");
  EXPECT_EQ(read_bytes(dir / "b.dat"), le_bytes(9.0f) + le_bytes(2.0f));
  EXPECT_EQ(read_bytes(dir / "c.dat"), "c\r\n");
  // Only the three target names remain: no staging files are left after a successful commit.
  EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
  EXPECT_EQ(t.write_line(1, "x"), err::kBadFileNameOrNumber);

  // After the commit files are written in place again.
  ASSERT_EQ(t.open("a.dat", FileMode::Write, 1), 0);
  // Outside a batch, a Write open empties the real file at once.
  EXPECT_EQ(read_bytes(dir / "a.dat"), "");
}

TEST(FileTableBatch, DropLeavesTheOldFiles) {
  TempFolder dir;
  write_bytes(dir / "a.dat", "old\r\n");
  FileTable t(dir.path());
  t.begin_batch();
  ASSERT_EQ(t.open("a.dat", FileMode::Write, 1), 0);
  ASSERT_EQ(t.write_line(1, "new"), 0);
  ASSERT_EQ(t.close(1), 0);
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  ASSERT_EQ(t.write_float_at(2, 4, 1.0f), 0);
  // Dropping discards the staged bytes and closes the files opened in the batch. So b.dat is never
  // created and number 2 is no longer open.
  t.drop_batch();
  EXPECT_EQ(read_bytes(dir / "a.dat"), "old\r\n");
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"a.dat"});
  float v = 0;
  EXPECT_EQ(t.read_float_at(2, 4, v), err::kBadFileNameOrNumber);
}

TEST(FileTableBatch, EndOfProgramDropsAnOpenBatch) {
  TempFolder dir;
  write_bytes(dir / "a.dat", "old\r\n");
  {
    // Destroying this table at the closing brace with a batch open drops the batch. It still
    // leaves in place the line written to number 3.
    FileTable t(dir.path());
    write_bytes(dir / "keep.dat", "k");
    ASSERT_EQ(t.open("keep.dat", FileMode::Write, 3), 0);  // outside the batch: in place
    ASSERT_EQ(t.write_line(3, "k2"), 0);
    t.begin_batch();
    ASSERT_EQ(t.open("a.dat", FileMode::Write, 1), 0);
    ASSERT_EQ(t.write_line(1, "half"), 0);
  }
  EXPECT_EQ(read_bytes(dir / "a.dat"), "old\r\n");
  EXPECT_EQ(read_bytes(dir / "keep.dat"), "k2\r\n");
  EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"a.dat", "keep.dat"}));
}

TEST(FileTableBatch, SameFileOpenedTwiceInABatchGoesOnFromTheStagedBytes) {
  TempFolder dir;
  FileTable t(dir.path());
  t.begin_batch();
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  ASSERT_EQ(t.write_float_at(2, 1, 4.0f), 0);
  // The same file may not be open under two numbers at once, inside a batch too.
  EXPECT_EQ(t.open("b.dat", FileMode::Positional, 3), err::kFileAlreadyOpen);
  ASSERT_EQ(t.close(2), 0);
  // Reopening continues from the staged bytes rather than the still-missing real file, so the
  // earlier 4.0 survives.
  ASSERT_EQ(t.open("b.dat", FileMode::Positional, 2), 0);
  ASSERT_EQ(t.write_float_at(2, 5, 5.0f), 0);
  ASSERT_EQ(t.close(2), 0);
  EXPECT_EQ(t.commit_batch(), 0);
  EXPECT_EQ(read_bytes(dir / "b.dat"), le_bytes(4.0f) + le_bytes(5.0f));
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"b.dat"});
}

// A file emptied in a batch (write mode) and then written past its end in
// positional mode holds zeros in between, as when it is written in place,
// never what the old file held there.
TEST(FileTableBatch, AFileEmptiedInABatchHoldsZerosUpToALaterWrite) {
  TempFolder dir;
  write_bytes(dir / "c.dat", "XXXXXXXXXXXXXXXX");
  FileTable t(dir.path());
  t.begin_batch();
  ASSERT_EQ(t.open("c.dat", FileMode::Write, 1), 0);
  ASSERT_EQ(t.write_line(1, "ab"), 0);
  ASSERT_EQ(t.close(1), 0);
  ASSERT_EQ(t.open("c.dat", FileMode::Positional, 2), 0);
  // "ab\r\n" is 4 bytes and position 9 puts the float at bytes 9 to 12. So bytes 5 to 8 must be
  // zeros, not the X bytes the old file held there, giving 12 bytes in all.
  ASSERT_EQ(t.write_float_at(2, 9, 1.0f), 0);
  float between = -1;
  ASSERT_EQ(t.read_float_at(2, 5, between), 0);
  EXPECT_EQ(between, 0.0f);
  ASSERT_EQ(t.close(2), 0);
  EXPECT_EQ(t.commit_batch(), 0);
  EXPECT_EQ(read_bytes(dir / "c.dat"), std::string("ab\r\n") + std::string(4, '\0') + le_bytes(1.0f));
}

TEST(FileTableBatch, WriteProtectedFileIsRefusedAndKeptInABatch) {
  TempFolder dir;
  write_bytes(dir / "ro.dat", "keep");
  std::filesystem::permissions(dir / "ro.dat", std::filesystem::perms::owner_read);
  if (std::FILE* probe = std::fopen((dir / "ro.dat").string().c_str(), "r+b")) {
    std::fclose(probe);
    GTEST_SKIP() << "running with rights that ignore file permissions";
  }
  FileTable t(dir.path());
  t.begin_batch();
  EXPECT_EQ(t.open("ro.dat", FileMode::Write, 1), err::kPermissionDenied);
  EXPECT_EQ(t.open("ro.dat", FileMode::Positional, 2), err::kPermissionDenied);
  // The refused open left number 1 unopened, so writing to it reports 52.
  EXPECT_EQ(t.write_line(1, "new"), err::kBadFileNameOrNumber);
  EXPECT_EQ(t.commit_batch(), 0);
  EXPECT_EQ(read_bytes(dir / "ro.dat"), "keep");
  // The refused files were never staged, so the commit keeps the original and adds nothing.
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"ro.dat"});
}

TEST(FileTableBatch, FailedCommitReportsTheErrorAndLeavesNoTemporaryFiles) {
  TempFolder dir;
  FileTable t(dir.path());
  t.begin_batch();
  ASSERT_EQ(t.open("a.dat", FileMode::Write, 1), 0);
  ASSERT_EQ(t.write_line(1, "new"), 0);
  ASSERT_EQ(t.close(1), 0);
  std::filesystem::create_directories(dir / "a.dat" / "inside");  // the name is taken by a folder meanwhile
  // The commit reports 75 when a staged file cannot replace its target.
  EXPECT_EQ(t.commit_batch(), err::kPathFileAccessError);
  // After the failed commit, no staged or temporary file is left beside the folder that took the
  // name.
  EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"a.dat"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a.dat"));
}

}  // namespace
}  // namespace tq
