/*
 * Checks that media_now_reply writes sessions as a JSON array, one object per session in list
 * order, and gives "[]" for an empty list.
 */
#include "media/media_now.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel {
namespace {

TEST(MediaNowReply, WritesEverySessionInOrder) {
    const std::vector<MediaSession> sessions = {
        {"VLC", "Song", "Artist", "Album", true, 12, 240},
        {"mpv", "Bad \xff", "", "", false, 0, 0},
    };
    // The lone 0xFF byte is not valid UTF-8, so the second title is expected with the UTF-8
    // replacement character's bytes in its place.
    EXPECT_EQ(media_now_reply(sessions),
              R"([{"source":"VLC","title":"Song","artist":"Artist","album":"Album","playing":true,)"
              R"("position":12,"length":240},{"source":"mpv","title":"Bad )"
              "\xef\xbf\xbd"
              R"(","artist":"","album":"","playing":false,"position":0,"length":0}])");
    EXPECT_EQ(media_now_reply({}), "[]");
}

}  // namespace
}  // namespace vantorel
