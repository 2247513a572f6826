#include "platform/linux/restart_watch_linux.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/file_bytes.hpp"
#include "fakes/file_modes_linux.hpp"
#include "fakes/temp_dir.hpp"
#include "fakes/x_session.hpp"
#include "platform/linux/program_file_linux.hpp"

namespace vantorel {
namespace {

using testing::ChildProcess;
using testing::files_in;
using testing::mode_of;
using testing::read_bytes;
using testing::TempDir;
using testing::write_file;

// A restart's watch that ended before it saw the restart through (killed, or the session's end
// did not let it finish) leaves its record: the next start finishes the roll-back. Before the
// kept program was put back, the program is to start the kept one (true); after, only the new
// program left running is ended.
TEST(LinuxProgramFile, ARollBackLeftHalfDoneIsFinishedByTheNextStart) {
    for (const bool put_back_already : {false, true}) {
        SCOPED_TRACE(put_back_already ? "kept program already back" : "kept program still kept");
        TempDir folder;
        const auto program = folder.path() / "vantorel";
        write_file(program, put_back_already ? "old" : "new", 0755);
        const auto kept = folder.path() / "vantorel.Ab12Cd.tmp";
        if (!put_back_already) write_file(kept, "old", 0755);
        ChildProcess restarted({"sleep", "60"});
        ASSERT_TRUE(record_update_watch(program, kept, restarted.pid()))
            << "the watch that ended leaves its record unheld";

        LinuxProgramFile file(program);
        EXPECT_EQ(file.finish_interrupted_update(), !put_back_already);
        (void)restarted.wait_for_exit(std::chrono::seconds(15));
        EXPECT_FALSE(restarted.running()) << "the new program left running is ended";
        EXPECT_EQ(read_bytes(program), "old");
        EXPECT_EQ(mode_of(program), 0755U);
        EXPECT_EQ(files_in(folder.path()), 1U) << "the record is gone";
        EXPECT_FALSE(file.finish_interrupted_update()) << "nothing is left to finish";
    }
}

// A record still held is its watch's, which is still at work; one left by the restarted program
// itself, the running instance by now, means the update took.
TEST(LinuxProgramFile, ARecordHeldByItsWatchOrOfTheRunningInstanceUndoesNothing) {
    TempDir folder;
    const auto program = folder.path() / "vantorel";
    write_file(program, "new", 0755);
    const auto kept = folder.path() / "vantorel.Ab12Cd.tmp";
    write_file(kept, "old", 0755);
    ChildProcess restarted({"sleep", "60"});
    LinuxProgramFile file(program);
    {
        auto held = record_update_watch(program, kept, restarted.pid());
        ASSERT_TRUE(held) << held.error().message;
        EXPECT_FALSE(file.finish_interrupted_update());
        EXPECT_TRUE(restarted.running());
        EXPECT_EQ(read_bytes(program), "new");
        EXPECT_EQ(files_in(folder.path()), 3U) << "the program, the kept one and the record";
    }

    ASSERT_TRUE(record_update_watch(program, kept, ::getpid()));
    EXPECT_FALSE(file.finish_interrupted_update());
    EXPECT_TRUE(restarted.running());
    EXPECT_EQ(read_bytes(program), "new");
    EXPECT_FALSE(std::filesystem::exists(update_watch_record(program)));
    EXPECT_EQ(read_bytes(kept), "old") << "the kept program goes with the start's leftovers";
}

}  // namespace
}  // namespace vantorel
