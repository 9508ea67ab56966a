/*
 * Checks BinaryFile against real files in temporary directories and against /dev/full and
 * /dev/null. The tests build a file, run operations on it and compare return values, positions and
 * sizes, or the key and parameters of a caught exception. A recurring theme is which failures obey
 * the error mode, which follow the constructor's throw flag and which throw or end the process
 * regardless. A recording logger stands in where the wording or number of log lines matters. Each
 * test makes the files and objects it needs, so none relies on another having run.
 */
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BinaryFile.h"
#include "FileTestUtil.h"
#include "TestEnv.h"

using namespace Talvik::Support;
using namespace filetest;

namespace {

// Fills the file with the repeating alphabet, so content can be worked out from an offset: byte 96
// is 's', since 96 % 26 = 18. An existing file of that name is replaced, and the stream closes on
// return, before a test opens the path.
std::string MakeFile(const std::string& in_dir, const std::string& in_name, size_t in_size)
{
    const std::string path = in_dir + "/" + in_name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < in_size; ++i)
        out.put(static_cast<char>('a' + i % 26));
    return path;
}

bool Exists(const std::string& in_path)
{
    return access(in_path.c_str(), F_OK) == 0;
}

// Reads through a stream of its own, so the result is what has reached the file, not what another
// stream still buffers.
std::string Slurp(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The failures of an open file's operations, in both error modes: the throw
// mode raises the key with its parameters, the return-code mode writes one
// error line and returns the failure value.
TEST(BinaryFile, FailureKeysInBothErrorModes)
{
    const std::string dir = plenth_test::MakeTempDir("bf-keys");
    // One row per failure, run in both modes. The operation returns int64_t so that calls with
    // different result types fit one table; ReOpen's bool is mapped to 0 or -1.
    struct Case {
        const char* label;
        bool closeFirst;
        std::function<int64_t(BinaryFile&, char*)> op;
        const char* key;
        // A function rather than a list, because the path that appears among the parameters is
        // known only once the loop has made the file.
        std::function<std::vector<std::string>(const std::string&)> params;
        const char* errorLine;  // start of the return-code mode's error line
    };
    // The lambdas in the table hold this by reference, so it has to outlive them.
    const std::string ns = "Talvik::Support";
    // The seek rows depend on arithmetic. From position 2, five bytes back would be -3, which the
    // system refuses with EINVAL; the reported offset is the negated -5. INT64_MIN has no positive
    // counterpart in 64 bits, so it gets a key of its own instead of being negated.
    const Case cases[] = {
        {"seek on closed", true, [](BinaryFile& f, char*) { return f.Seek(0, IFile::DIRECTION_FROM_START); },
         "BinaryFileNotOpen", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Seek", n}; },
         "File \""},
        {"position on closed", true, [](BinaryFile& f, char*) { return f.GetPosition(); },
         "BinaryFileNotOpen", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "GetPosition", n}; },
         "File \""},
        {"extend on closed", true, [](BinaryFile& f, char*) { return f.Extend(200); },
         "BinaryFileNotOpen", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Extend", n}; },
         "File \""},
        {"reopen on closed", true, [](BinaryFile& f, char*) { return f.ReOpen(OPENMODE_READONLY) ? 0 : -1; },
         "BinaryFileNotOpen", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "ReOpen", n}; },
         "File \""},
        {"read on closed", true, [](BinaryFile& f, char* b) { return f.Read(b, 4); },
         "BinaryFileNotOpen", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Read", n}; },
         "File \""},
        {"write on closed", true, [](BinaryFile& f, char* b) { return f.Write(b, 4); },
         "BinaryFileNotOpen", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Write", n}; },
         "File \""},
        {"seek before start", false,
         [](BinaryFile& f, char*) { f.Seek(2, IFile::DIRECTION_FROM_START); return f.Seek(5, IFile::DIRECTION_BACKWARD); },
         "BinaryFileSeekError",
         [](const std::string& n) { return std::vector<std::string>{"Seek", n, "-5", "SEEK_CUR", strerror(EINVAL)}; },
         "fseeko(-5, SEEK_CUR) on \""},
        {"seek back by INT64_MIN", false, [](BinaryFile& f, char*) { return f.Seek(INT64_MIN, IFile::DIRECTION_BACKWARD); },
         "BinaryFileSeekCannotNegateINT64MIN",
         [](const std::string&) { return std::vector<std::string>{"Talvik::Support::BinaryFile", "-9223372036854775808"}; },
         "BinaryFile::Seek( -9223372036854775808, DIRECTION_BACKWARD)"},
        {"shrinking extend", false, [](BinaryFile& f, char*) { return f.Extend(10); },
         "BinaryFileExtendTooSmall",
         [](const std::string& n) { return std::vector<std::string>{"Talvik::Support::BinaryFile", "10", n, "100"}; },
         "in_size(10) < size(100) for file \""},
        {"negative extend", false, [](BinaryFile& f, char*) { return f.Extend(-1); },
         "BinaryFileNegSize", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Extend", n, "-1"}; },
         "in_size = -1 < 0 on \""},
        {"read into null", false, [](BinaryFile& f, char*) { return f.Read(nullptr, 4); },
         "BinaryFileRWNullBuffer", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Read", n}; },
         "!in_buffer on \""},
        {"negative read", false, [](BinaryFile& f, char* b) { return f.Read(b, -1); },
         "BinaryFileNegSize", [&](const std::string& n) { return std::vector<std::string>{ns, "BinaryFile", "Read", n, "-1"}; },
         "in_size(-1) <= 0 on \""},
    };
    for (const Case& c : cases) {
        for (IFile::ErrorMode mode : {IFile::ERRORMODE_RETURN_CODE, IFile::ERRORMODE_THROW}) {
            SCOPED_TRACE(std::string(c.label) + (mode == IFile::ERRORMODE_THROW ? " (throw)" : " (return code)"));
            // Made anew for each mode, so a pass can't inherit changes from the one before. The
            // size of 100 is what the shrinking-extend row expects to read in its message.
            const std::string path = MakeFile(dir, "f.bin", 100);
            RecordingLogger logger(LOG_ERROR);
            BinaryFile file(W(path), OPENMODE_READWRITE, &logger, true);
            // Set after construction, so it governs the operation under test and not the opening.
            file.SetErrorMode(mode);
            if (c.closeFirst)
                file.Close();
            char buffer[8] = {};
            // Starts at 0, so the -1 expected below has to come from the operation itself.
            int64_t result = 0;
            Caught caught = CatchError([&] { result = c.op(file, buffer); });
            if (mode == IFile::ERRORMODE_THROW) {
                ASSERT_TRUE(caught.thrown);
                EXPECT_EQ(c.key, caught.key);
                EXPECT_EQ(c.params(path), caught.params);
                EXPECT_EQ(DIAG_GENERAL_ERROR, caught.state);
                EXPECT_EQ(SUPPORT_ERROR, caught.component);
            } else {
                EXPECT_FALSE(caught.thrown) << caught.key;
                // The single failure value for this table. End of file and zero-byte transfers
                // return 0 instead, as later tests show.
                EXPECT_EQ(-1, result);
                std::vector<std::string> errors = logger.Of("ERROR");
                // Exactly one line: a failure must not be logged again on its way out.
                ASSERT_EQ(1u, errors.size());
                EXPECT_NE(std::string::npos, errors[0].find(c.errorLine)) << errors[0];
            }
        }
    }
}

// Opening failures follow the throw flag rather than the error mode.
TEST(BinaryFile, OpenFailures)
{
    const std::string dir = plenth_test::MakeTempDir("bf-open");
    const std::string missing = dir + "/missing.bin";

    // The last constructor argument is the throw flag. With true, a failed open leaves no object
    // behind; with false, the object exists but is closed.
    Caught c = CatchError([&] { BinaryFile f(W(missing), OPENMODE_READONLY, nullptr, true); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("CannotOpenFile", c.key);
    EXPECT_EQ((std::vector<std::string>{missing, strerror(ENOENT)}), c.params);

    {
        RecordingLogger logger;
        BinaryFile f(W(missing), OPENMODE_READONLY, &logger, false);
        EXPECT_FALSE(f.IsOpen());
        // The name survives a failed open, so a caller can still report it.
        EXPECT_EQ(missing, Utf8(f.GetName()));
        std::vector<std::string> errors = logger.Of("ERROR");
        ASSERT_EQ(1u, errors.size());
        EXPECT_NE(std::string::npos,
                  errors[0].find("Failed to open file \"" + missing + "\": " + strerror(ENOENT)));
        EXPECT_FALSE(Exists(missing));  // read-only opens create nothing
    }

    // A directory has its own key with the path as the only parameter; no system text is attached.
    // Without the throw flag it is logged with the same wording as a missing file.
    c = CatchError([&] { BinaryFile f(W(dir), OPENMODE_READONLY, nullptr, true); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("CannotOpenFileIsDir", c.key);
    EXPECT_EQ((std::vector<std::string>{dir}), c.params);
    {
        RecordingLogger logger;
        BinaryFile f(W(dir), OPENMODE_READONLY, &logger, false);
        EXPECT_FALSE(f.IsOpen());
        ASSERT_EQ(1u, logger.Of("ERROR").size());
        EXPECT_NE(std::string::npos, logger.Of("ERROR")[0].find("Failed to open file \"" + dir + "\": "));
    }

    // An empty name is the exception to the throw flag: it throws with either value.
    for (bool flag : {true, false}) {
        c = CatchError([&] { BinaryFile f(W(""), OPENMODE_WRITE_NEW, nullptr, flag); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ("InvalidFileName", c.key);
        EXPECT_TRUE(c.params.empty());
    }

    // The constructors that take an existing handle have no throw flag, and a null handle throws.
    // The second parameter holds a fixed text in place of a system error.
    c = CatchError([&] { BinaryFile f(W("x"), static_cast<FILE*>(nullptr), nullptr); });
    EXPECT_EQ("CannotOpenFile", c.key);
    EXPECT_EQ((std::vector<std::string>{"x", "in_handle was NULL."}), c.params);
    // The pair form names its own argument in the text, which tells the two constructors apart.
    c = CatchError([&] { BinaryFile f(std::make_pair(W("y"), static_cast<FILE*>(nullptr)), nullptr); });
    EXPECT_EQ((std::vector<std::string>{"y", "in_fileNameAndHandle.second was NULL."}), c.params);
}

TEST(BinaryFile, RelativeMissingNameLogsWorkingDirectoryOnce)
{
    RecordingLogger logger;
    BinaryFile f(W("no-such-dir-h8/none.bin"), OPENMODE_READONLY, &logger, false);
    std::vector<std::string> errors = logger.Of("ERROR");
    // A relative name adds a second line with the working directory, without which the path could
    // not be resolved from the log. The absolute name in the test above produced one line.
    ASSERT_EQ(2u, errors.size());
    EXPECT_NE(std::string::npos, errors[1].find("Current working directory: /"));
}

TEST(BinaryFile, WritingOpenCreatesMissingDirectoriesAndClosesOnExec)
{
    const std::string dir = plenth_test::MakeTempDir("bf-mkdir");
    const std::string path = dir + "/one/two/f.bin";
    // A read-only open must fail without creating the directories on the way.
    EXPECT_FALSE(BinaryFile(W(path), OPENMODE_READONLY, nullptr, false).IsOpen());
    EXPECT_FALSE(Exists(dir + "/one"));
    // The same path opened for writing creates both one and two before the file.
    BinaryFile f(W(path), OPENMODE_WRITE_NEW, nullptr, true);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_TRUE(Exists(path));
    // The descriptor must not be inherited by a program started through exec.
    EXPECT_NE(0, fcntl(f.GetFD(), F_GETFD) & FD_CLOEXEC);
}

TEST(BinaryFile, FullDeviceRaisesTheSystemsText)
{
    // Writes to /dev/full fail with ENOSPC. Flush throws in both modes, since it has no result
    // through which to report a failure.
    for (IFile::ErrorMode mode : {IFile::ERRORMODE_RETURN_CODE, IFile::ERRORMODE_THROW}) {
        BinaryFile f(W("/dev/full"), OPENMODE_WRITE_NEW, nullptr, true);
        f.SetErrorMode(mode);
        // Five bytes fit the stream's buffer, so Write reports success and the error appears only
        // at the flush. A full count from Write is therefore no proof that the data was stored.
        EXPECT_EQ(5, f.Write("hello", 5));  // buffered
        Caught c = CatchError([&] { f.Flush(); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ("IOErrorWContext", c.key);
        EXPECT_EQ((std::vector<std::string>{"/dev/full", "fflush", strerror(ENOSPC)}), c.params);
    }
    // A write larger than the stream's buffer reaches the device at once.
    BinaryFile f(W("/dev/full"), OPENMODE_WRITE_NEW, nullptr, true);
    f.SetErrorMode(IFile::ERRORMODE_THROW);
    // One MiB is far more than a stdio buffer holds, so this time the error comes out of Write
    // itself.
    std::vector<char> big(1 << 20, 'x');
    Caught c = CatchError([&] { f.Write(big.data(), static_cast<int64_t>(big.size())); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("BinaryFileRWError", c.key);
    // The four parameters are operation, requested size, path and system text; the path is not
    // compared here.
    ASSERT_EQ(4u, c.params.size());
    EXPECT_EQ("Write", c.params[0]);
    EXPECT_EQ(std::to_string(big.size()), c.params[1]);
    EXPECT_EQ(strerror(ENOSPC), c.params[3]);
}

TEST(BinaryFile, SwapModeUnlinksAtOnce)
{
    const std::string dir = plenth_test::MakeTempDir("bf-swap");
    const std::string path = dir + "/swp1.tmp";
    BinaryFile f(W(path), OPENMODE_SWAP, nullptr, true);
    ASSERT_TRUE(f.IsOpen());
    // The name is gone as soon as the file is open. The data lives on through the descriptor, as
    // the round trip below shows, and the system frees it when that closes.
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(6, f.Write("secret", 6));
    // Needed between the write and the read: a C stream open for both must be repositioned before
    // it changes from output to input.
    EXPECT_EQ(0, f.Seek(0, IFile::DIRECTION_FROM_START));
    char buffer[6];
    EXPECT_EQ(6, f.Read(buffer, 6));
    EXPECT_EQ(0, memcmp(buffer, "secret", 6));

    // A swap file has no name left to open again, so the call is refused: false in return-code
    // mode, an exception in throw mode.
    EXPECT_FALSE(f.ReOpen(OPENMODE_READONLY));
    f.SetErrorMode(IFile::ERRORMODE_THROW);
    Caught c = CatchError([&] { f.ReOpen(OPENMODE_READONLY); });
    EXPECT_EQ("BinaryFileReOpenSwapFile", c.key);
    EXPECT_EQ((std::vector<std::string>{path}), c.params);

    // A new file under the same name survives Delete: no second unlink.
    std::ofstream(path) << "other";
    // Deletes by closing only. An unlink by name would remove the unrelated file just created
    // there.
    f.Delete();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(Exists(path));
}

TEST(BinaryFile, ReadsWritesAndPositions)
{
    const std::string dir = plenth_test::MakeTempDir("bf-rw");
    const std::string path = MakeFile(dir, "f.bin", 100);
    BinaryFile f(W(path), OPENMODE_READWRITE, nullptr, true);
    char buffer[200];
    // Asking for 200 bytes of a 100-byte file is no error; the count tells how much arrived.
    EXPECT_EQ(100, f.Read(buffer, 200));
    EXPECT_EQ(0, f.Read(buffer, 10));  // end of file: 0, not -1
    // The distance is positive and the direction gives the sign: 100 - 10 = 90.
    EXPECT_EQ(90, f.Seek(10, IFile::DIRECTION_BACKWARD));
    EXPECT_EQ(10, f.Read(buffer, 10));
    EXPECT_EQ(100, f.Seek(0, IFile::DIRECTION_FROM_END));
    // From the end, the argument is added to the end.
    EXPECT_EQ(110, f.Seek(10, IFile::DIRECTION_FROM_END));
    EXPECT_EQ(50, f.Seek(50, IFile::DIRECTION_FROM_START));
    EXPECT_EQ(60, f.Seek(10, IFile::DIRECTION_FORWARD));
    // Leaves the position at the end, and the size of 100 shows that the earlier seek to 110 did
    // not lengthen the file.
    EXPECT_TRUE(f.PositionAtEndOfFile());
    EXPECT_EQ(100, f.GetPosition());
    EXPECT_EQ(100u, f.GetSize());

    // Extend: same size keeps it, a larger one adds zeros; the position goes to 0.
    EXPECT_EQ(100, f.Extend(100));
    // Extend returns the new size, not the position, so a caller that wants to go on where it was
    // must seek again.
    EXPECT_EQ(0, f.GetPosition());
    EXPECT_EQ(150, f.Extend(150));
    EXPECT_EQ(0, f.GetPosition());
    EXPECT_EQ(150u, f.GetSize());
    // The seek returns 100, and 100 - 50 = 50. It lands on the old end, so the next read covers
    // exactly the 50 bytes that Extend added.
    EXPECT_EQ(50, f.Seek(100, IFile::DIRECTION_FROM_START) - 50);
    EXPECT_EQ(50, f.Read(buffer, 50));
    EXPECT_EQ(std::string(50, '\0'), std::string(buffer, 50));

    // A shrinking extend leaves the position at the end.
    EXPECT_EQ(-1, f.Extend(10));
    // The refused call has still moved the position, so a caller can't carry on from the old place
    // after the -1.
    EXPECT_EQ(150, f.GetPosition());
}

TEST(BinaryFile, ZeroByteTransfersAreReportedButGoAhead)
{
    const std::string dir = plenth_test::MakeTempDir("bf-zero");
    RecordingLogger logger(LOG_ERROR);
    BinaryFile f(W(MakeFile(dir, "f.bin", 4)), OPENMODE_READWRITE, &logger, true);
    char b[1];
    // Zero is logged as an error yet returned as a success, unlike a negative size, which returns
    // -1.
    EXPECT_EQ(0, f.Read(b, 0));
    f.Close();
    // The closed file adds no line of its own: there are two errors in total, one per transfer,
    // and this one is about the size. Four bytes on a closed file would return -1.
    EXPECT_EQ(0, f.Write(b, 0));  // also on a closed file
    std::vector<std::string> errors = logger.Of("ERROR");
    ASSERT_EQ(2u, errors.size());
    EXPECT_NE(std::string::npos, errors[1].find("in_size(0) <= 0 on \""));
}

TEST(BinaryFile, ClearAndTruncate)
{
    const std::string dir = plenth_test::MakeTempDir("bf-clear");
    const std::string path = MakeFile(dir, "f.bin", 100);
    BinaryFile f(W(path), OPENMODE_READWRITE, nullptr, true);
    // TruncateAtCurrent cuts at the position, so this seek decides the size of 40 checked below.
    EXPECT_EQ(40, f.Seek(40, IFile::DIRECTION_FROM_START));
    f.TruncateAtCurrent();
    EXPECT_EQ(40u, f.GetSize());
    f.Clear();
    EXPECT_EQ(0u, f.GetSize());
    EXPECT_EQ(0, f.GetPosition());
    EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, f.GetErrorMode());

    f.Close();
    // Throws although the object is in return-code mode, and so does GetSize below. Callers of
    // either need to handle an exception whatever the mode.
    Caught fd = CatchError([&] { f.GetFD(); });
    EXPECT_EQ("IOErrorWContext", fd.key);
    EXPECT_EQ((std::vector<std::string>{path, "fileno", strerror(EBADF)}), fd.params);
    EXPECT_EQ("BinaryFileGetSizeError", CatchError([&] { f.GetSize(); }).key);
    for (IFile::ErrorMode mode : {IFile::ERRORMODE_RETURN_CODE, IFile::ERRORMODE_THROW}) {
        f.SetErrorMode(mode);
        Caught c = CatchError([&] { f.Clear(); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ("BinaryFileNotOpen", c.key);
        // The mode must be the same after a Clear that threw. Otherwise later failures would be
        // reported in a way the caller did not choose.
        EXPECT_EQ(mode, f.GetErrorMode());
    }
}

TEST(BinaryFile, ReadFullyThrowsOnShortReadsInEitherMode)
{
    const std::string dir = plenth_test::MakeTempDir("bf-readfully");
    const std::string path = MakeFile(dir, "f.bin", 100);
    BinaryFile f(W(path), OPENMODE_READONLY, nullptr, true);
    char buffer[10] = {};
    f.ReadFully(buffer, 0);
    f.Seek(0, IFile::DIRECTION_FROM_END);
    Caught c = CatchError([&] { f.ReadFully(buffer, 10); });
    EXPECT_EQ("ReadFullyEOF", c.key);
    // The parameters are bytes wanted, path, starting position and bytes received. At the end of
    // the file that is 10 wanted from 100, with 0 received.
    EXPECT_EQ((std::vector<std::string>{"10", path, "100", "0"}), c.params);
    EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, f.GetErrorMode());

    f.Seek(96, IFile::DIRECTION_FROM_START);
    c = CatchError([&] { f.ReadFully(buffer, 10); });
    // Four bytes remain from position 96, since 96 + 4 = 100, so the read stops short of the 10
    // wanted.
    EXPECT_EQ((std::vector<std::string>{"10", path, "96", "4"}), c.params);
    // The bytes that did arrive, "stuv", are in the buffer despite the exception.
    EXPECT_EQ(Slurp(path).substr(96), std::string(buffer, 4));
    // The position is not put back to 96; a retry has to seek first.
    EXPECT_EQ(100, f.GetPosition());

    f.Seek(0, IFile::DIRECTION_FROM_START);
    f.ReadFully(buffer, 10);
    EXPECT_EQ(Slurp(path).substr(0, 10), std::string(buffer, 10));

    // Zero bytes ask nothing of a closed file.
    f.Close();
    f.ReadFully(buffer, 0);
}

TEST(BinaryFile, WrappedReadOnlyStream)
{
    const std::string dir = plenth_test::MakeTempDir("bf-wrap");
    const std::string path = MakeFile(dir, "f.bin", 10);
    // Opened by the test and only lent to BinaryFile, read-only, so that writes through it fail.
    FILE* stream = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    {
        RecordingLogger logger(LOG_WARNING);
        BinaryFile f(W(path), stream, &logger);
        // A write with EBADF and no bytes through is taken as a read-only stream: it returns 0
        // with a warning, not -1. The caller has to compare the count to notice that nothing was
        // written.
        EXPECT_EQ(0, f.Write("abc", 3));  // fails with EBADF: nothing got through
        ASSERT_EQ(1u, logger.Of("WARNING").size());
        EXPECT_NE(std::string::npos,
                  logger.Of("WARNING")[0].find("Assume error was simply due to stream being read-only."));
        f.SetErrorMode(IFile::ERRORMODE_THROW);
        // In throw mode the same write is a full error, with no allowance for a read-only stream.
        Caught c = CatchError([&] { f.Write("abc", 3); });
        EXPECT_EQ("BinaryFileRWError", c.key);
        EXPECT_EQ((std::vector<std::string>{"Write", "3", path, strerror(EBADF)}), c.params);
        // Would raise an exception if it failed, as on the full device, but here there is nothing
        // to report.
        f.Flush();  // read-only now: quiet
        char b[4];
        EXPECT_EQ(4, f.Read(b, 4));
        f.Close();
        // A second Close must do nothing.
        f.Close();
    }
    // The stream is still the caller's.
    char b[6];
    // Six bytes are left because the wrapper read four of the ten through the same stream. Had
    // Close ended the stream, this read would not work.
    EXPECT_EQ(6u, fread(b, 1, 6, stream));
    fclose(stream);
}

TEST(BinaryFile, SuppressedRoutineLinesWriteNothing)
{
    const std::string dir = plenth_test::MakeTempDir("bf-quiet");
    RecordingLogger logger(LOG_TRACE);
    BinaryFile f(W(dir + "/f.bin"), OPENMODE_READWRITE_NEW, &logger, true);
    f.SuppressRoutineLogging();
    // Drops what opening the file logged, so the list holds only lines from the transfers below.
    logger.lines.clear();
    char b[3];
    EXPECT_EQ(3, f.Write("abc", 3));
    f.Seek(0, IFile::DIRECTION_FROM_START);
    EXPECT_EQ(3, f.Read(b, 3));
    EXPECT_TRUE(logger.lines.empty());

    // The counterpart: the same logger at the same level gets a line from a file that was not
    // silenced. The silence above is thus a property of the object, not of the logger.
    BinaryFile loud(W(dir + "/g.bin"), OPENMODE_READWRITE_NEW, &logger, true);
    logger.lines.clear();
    EXPECT_EQ(3, loud.Write("abc", 3));
    ASSERT_EQ(1u, logger.Of("TRACE").size());
    EXPECT_NE(std::string::npos, logger.Of("TRACE")[0].find("in_buffer="));
}

TEST(BinaryFile, ReOpenChangesMode)
{
    const std::string dir = plenth_test::MakeTempDir("bf-reopen");
    const std::string path = MakeFile(dir, "f.bin", 10);
    BinaryFile f(W(path), OPENMODE_READONLY, nullptr, true);
    // The file was opened read-only; after this the same object can write, and the bytes go to the
    // end: 10 + 2 = 12.
    EXPECT_TRUE(f.ReOpen(OPENMODE_APPEND));
    EXPECT_EQ(2, f.Write("zz", 2));
    // Pushes the two bytes out of the buffer, so the size check does not depend on how GetSize
    // treats unwritten data.
    f.Flush();
    EXPECT_EQ(12u, f.GetSize());
    // Checked again because a reopen may end up with a different descriptor, which would need the
    // flag set anew.
    EXPECT_NE(0, fcntl(f.GetFD(), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(BinaryFile::IsOpenedForWrite(OPENMODE_APPEND));
    EXPECT_FALSE(BinaryFile::IsOpenedForWrite(OPENMODE_READONLY));

    // A failed reopen leaves a closed object.
    ASSERT_EQ(0, chmod(path.c_str(), 0));
    // Root may open a file whatever its permission bits say, so the failure can be provoked only
    // as another user.
    if (geteuid() != 0) {
        EXPECT_FALSE(f.ReOpen(OPENMODE_READWRITE));
        // The earlier mode is not restored: after a false result the object can't be used as
        // before.
        EXPECT_FALSE(f.IsOpen());
    }
    chmod(path.c_str(), 0644);
}

TEST(BinaryFile, ErrorModeValues)
{
    BinaryFile f(W("/dev/null"), OPENMODE_READONLY, nullptr, true);
    // The value 2 is neither mode. It is refused with an exception even in return-code mode, and
    // the old mode stays in force.
    Caught c = CatchError([&] { f.SetErrorMode(static_cast<IFile::ErrorMode>(2)); });
    EXPECT_EQ("InvalidArgument", c.key);
    ASSERT_EQ(2u, c.params.size());
    EXPECT_NE(std::string::npos, c.params[0].find("BinaryFile.cpp"));
    EXPECT_EQ(IFile::ERRORMODE_RETURN_CODE, f.GetErrorMode());
}

TEST(BinaryFileDeathTest, InvalidEnumerationValuesEndTheProcess)
{
    // The threadsafe style runs the test program afresh for each death check instead of continuing
    // in a bare fork, at the price of repeating the code above the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BinaryFile::IsOpenedForWrite(static_cast<FileOpenMode>(0)), "Invalid enum value 0");
    EXPECT_DEATH(ToString(static_cast<FileOpenMode>(8)), "Invalid enum value 8");
    BinaryFile f(W("/dev/null"), OPENMODE_READONLY, nullptr, true);
    // The file is open and the offset valid, so the direction is the only thing wrong with this
    // call.
    EXPECT_DEATH(f.Seek(0, static_cast<IFile::SeekDirection>(0)), "Invalid enum value 0");
    f.Close();
    // On a closed file this ends the process, whereas Clear throws BinaryFileNotOpen. The expected
    // text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(f.TruncateAtCurrent(), "Assertion Failed: IsOpen\\(\\)");
}
