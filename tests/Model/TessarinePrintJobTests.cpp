/*
 * Checks how a print job's bytes become a file: conversion to plain text, the choice of a file
 * name, and a save that never replaces an existing file. save() tries the dated name first and
 * moves on to numbered ones while a name is taken, reporting failure in its result.
 * AtomicFileWriter::create(), tested last, refuses a taken path by throwing instead. The tests
 * that touch the disk work in a temporary folder of their own and pass a fixed date, so that names
 * are predictable and collisions can be forced.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/FileError.h"
#include "Model/Printer/TessarinePrintJob.h"

namespace fs = std::filesystem;
using Format = TessarinePrinterOutputSettings::Format;

namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Binary mode keeps the bytes unchanged. A file that can't be opened reads as empty, so this alone
// can't prove that a file exists.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class TemporaryFolder {
  public:
    TemporaryFolder() {
        // mkdtemp overwrites the X characters in place, which is why the pattern has to be a
        // modifiable string.
        std::string pattern = (fs::temp_directory_path() / "tessarine-print-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Every field after the year is a single digit, so the expected names also prove the zero padding:
// 9:05:01 becomes 090501.
common::LocalDateTime sampleDate() {
    common::LocalDateTime date;
    date.year = 2026;
    date.month = 3;
    date.day = 7;
    date.hour = 9;
    date.minute = 5;
    date.second = 1;
    return date;
}

} // namespace

TEST(TessarinePrintJob, PlainTextConversionTable) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    // CR LF gives one line feed, while a lone CR or LF gives one each, so LF CR gives two. Escape
    // is dropped by itself, and the E after it stays as text. Tab and form feed are kept.
    const Case cases[] = {
        {{'A', 0x0D, 0x0A, 'B'}, {'A', 0x0A, 'B'}},
        {{'A', 0x0D, 'B'}, {'A', 0x0A, 'B'}},
        {{0x0D, 0x0D, 0x0A}, {0x0A, 0x0A}},
        {{0x0A, 0x0D}, {0x0A, 0x0A}},
        {{0x1B, 'E'}, {'E'}},
        {{0x09, 'x', 0x0C}, {0x09, 'x', 0x0C}},
        {{0x80, 0xFF, 0x0B, 0x7F, 0x00}, {}},
        // A line feed after a dropped byte is kept even when a carriage return came before it.
        {{0x0D, 0x00, 0x0A}, {0x0A, 0x0A}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TessarinePrintJob::plainText(c.in), c.out);
    }
}

TEST(TessarinePrintJob, FileNamesFollowTheStampAttemptAndFormat) {
    // The first attempt carries no number; later ones add it before the extension, as in -3.
    EXPECT_EQ(TessarinePrintJob::fileName(sampleDate(), Format::text, 1),
              "Tessarine-print-2026-03-07-090501.txt");
    EXPECT_EQ(TessarinePrintJob::fileName(sampleDate(), Format::raw, 3),
              "Tessarine-print-2026-03-07-090501-3.prn");
}

TEST(TessarinePrintJob, SavesIntoANewFolderWithoutEverOverwriting) {
    TemporaryFolder temp;
    fs::path folder = temp.path() / "deep" / "Printouts";
    std::vector<std::string> names;
    // The same date on each pass makes the names collide, which forces the -2 and -3 suffixes.
    // Reading back each job shows that it landed in its own file.
    for (int i = 0; i < 3; ++i) {
        auto saved = TessarinePrintJob::save(bytesOf("job" + std::to_string(i)), folder.string(),
                                             Format::text, sampleDate());
        ASSERT_TRUE(saved.succeeded()) << saved.errorDescription;
        names.push_back(fs::path(*saved.path).filename().string());
        EXPECT_EQ(readFile(*saved.path), bytesOf("job" + std::to_string(i)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Tessarine-print-2026-03-07-090501.txt",
                                               "Tessarine-print-2026-03-07-090501-2.txt",
                                               "Tessarine-print-2026-03-07-090501-3.txt"}));
    // Nothing but the three jobs is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST(TessarinePrintJob, RawJobIsSavedByteForByte) {
    TemporaryFolder temp;
    Bytes job;
    // All 256 byte values are included, among them carriage returns and control bytes that the
    // text conversion would change or drop.
    for (int i = 0; i < 256; ++i) {
        job.push_back(static_cast<std::uint8_t>(i));
    }
    auto saved = TessarinePrintJob::save(job, temp.path().string(), Format::raw, sampleDate());
    ASSERT_TRUE(saved.succeeded());
    EXPECT_EQ(fs::path(*saved.path).extension(), ".prn");
    EXPECT_EQ(readFile(*saved.path), job);
}

TEST(TessarinePrintJob, AnEmptyJobIsSavedAsAnEmptyFile) {
    TemporaryFolder temp;
    auto saved = TessarinePrintJob::save({}, temp.path().string(), Format::text, sampleDate());
    ASSERT_TRUE(saved.succeeded());
    // file_size throws if the file is missing, so this also proves that it was created.
    EXPECT_EQ(fs::file_size(*saved.path), 0u);
}

TEST(TessarinePrintJob, ADanglingLinkAtTheNameCountsAsTaken) {
    TemporaryFolder temp;
    // The link's target doesn't exist, so a check that follows links would call the name free, and
    // writing through the link would create the target.
    fs::create_symlink(temp.path() / "nowhere", temp.path() / "Tessarine-print-2026-03-07-090501.txt");
    auto saved = TessarinePrintJob::save(bytesOf("x"), temp.path().string(), Format::text, sampleDate());
    ASSERT_TRUE(saved.succeeded());
    EXPECT_EQ(fs::path(*saved.path).filename(), "Tessarine-print-2026-03-07-090501-2.txt");
    EXPECT_FALSE(fs::exists(temp.path() / "nowhere"));
}

TEST(TessarinePrintJob, AFolderPathThatIsAFileFailsAndWritesNothing) {
    TemporaryFolder temp;
    fs::path file = temp.path() / "plain-file";
    std::ofstream(file) << "keep";
    // A folder can't be created beneath a regular file, so save() must return an error and leave
    // that file as it was.
    auto saved = TessarinePrintJob::save(bytesOf("x"), (file / "sub").string(), Format::text, sampleDate());
    EXPECT_FALSE(saved.succeeded());
    EXPECT_FALSE(saved.errorDescription.empty());
    EXPECT_EQ(readFile(file), bytesOf("keep"));
}

TEST(TessarinePrintJob, CreatingANewFileNeverReplacesOne) {
    TemporaryFolder temp;
    fs::path taken = temp.path() / "taken.txt";
    std::ofstream(taken) << "old";
    EXPECT_THROW(AtomicFileWriter::create(taken.string(), bytesOf("new")), FileError);
    EXPECT_EQ(readFile(taken), bytesOf("old"));
    // A count of one shows that the refused write left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}
