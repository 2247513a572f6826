/*
 * Checks the message chosen when no Discord endpoint could be reached, and the helpers it relies
 * on. diagnostic_text picks among fixed texts using two flags, the process table, the connector's
 * endpoint owners and each owner's standing. discord_running matches client process names.
 * pipe_owners lists each known endpoint server with its parent and standing. FakeProcessTable,
 * FakeConnector and FakeStanding supply the platform's answers, and the connector's counters show
 * which lookups happened.
 */
#include "discord/diagnostics.hpp"

#include <gtest/gtest.h>

#include "discord/discord_fakes.hpp"

namespace vantorel {
namespace {

using testing::FakeConnector;
using testing::FakeProcessTable;
using testing::FakeStanding;

// Expected when the other-session flag is set, or when any endpoint owner runs in another session,
// even one that is not at the lowest index.
const std::string other_account =
    "Discord on another Windows account on this PC has taken Discord's connection, so your "
    "status can't reach your Discord. Sign that account out (not just Switch user) or quit "
    "Discord there, then quit your Discord fully (tray icon \u2192 Quit) and open it again";
// Expected when access was denied and no endpoint has a known server.
const std::string no_owner =
    "Windows won't let us reach Discord. Quit Discord fully (tray icon \u2192 Quit) and open it "
    "again normally, or run Vantorel as admin";
// Expected when a Discord process exists but exposes no endpoint; not_open covers the case of no
// Discord process at all.
const std::string not_ready =
    "Discord is open but isn't letting apps in yet. If it just started, give it a moment; "
    "otherwise quit Discord fully (tray icon \u2192 Quit) and open it again";
const std::string not_open = "Discord isn't open on this PC";

// Message for an elevated owner; `by` is either empty or a clause naming the parent, placed just
// before the full stop.
std::string administrator(const std::string& name, const std::string& by) {
    return "Windows won't let us reach Discord: " + name + " is running as administrator" + by +
           ". Quit it fully (tray icon \u2192 Quit) and open it again normally, or run Vantorel "
           "as admin too";
}

// Message for an owner that is not elevated; the parent clause goes inside the parentheses, after
// "has it".
std::string held(const std::string& name, const std::string& by) {
    return "Windows won't let us reach Discord (" + name + " has it" + by +
           "). Quit Discord fully and open it again, or run Vantorel as admin";
}

// The owner is the server at the lowest index. With indices 5 and 2, pid 200 at index 2 is named,
// so pid 100's elevation at index 5 is ignored. An owner missing from the table is named by its
// pid, and a parent that has left the table gives no parent clause.
TEST(DiagnosticText, ExplainsWhyNoDiscordCouldBeReached) {
    struct Case {
        const char* name;
        bool denied;
        bool other_session;
        std::map<unsigned, std::uint32_t> servers;  // index -> pid
        std::set<std::uint32_t> elevated;
        std::set<std::uint32_t> foreign;
        std::string expected;
    };
    // The table: 100 Discord.exe opened by 10 explorer.exe; 200 Discord.exe without parent;
    // 300 Vesktop.exe whose parent 30 has gone.
    const Case cases[] = {
        {"elevated owner opened by its parent",
         true,
         false,
         {{0, 100}},
         {100},
         {},
         administrator("Discord.exe", " (it was opened by explorer.exe)")},
        {"elevated owner without parent",
         true,
         false,
         {{0, 200}},
         {200},
         {},
         administrator("Discord.exe", "")},
        {"owner not elevated, no parent", true, false, {{0, 200}}, {}, {}, held("Discord.exe", "")},
        {"owner not elevated, opened by its parent",
         true,
         false,
         {{0, 100}},
         {},
         {},
         held("Discord.exe", ", opened by explorer.exe")},
        {"owner whose parent left the table",
         true,
         false,
         {{0, 300}},
         {},
         {},
         held("Vesktop.exe", "")},
        {"owner not in the table",
         true,
         false,
         {{0, 777}},
         {},
         {},
         held("a program (process 777)", "")},
        {"the lowest index names the owner",
         true,
         false,
         {{5, 100}, {2, 200}},
         {100},
         {},
         held("Discord.exe", "")},
        {"denied without an owner", true, false, {}, {}, {}, no_owner},
        {"other session flag wins over owners", false, true, {{0, 100}}, {100}, {}, other_account},
        {"an owner in another session",
         true,
         false,
         {{0, 200}, {1, 100}},
         {100},
         {100},
         other_account},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row uses this same table; only the endpoints and standing change from row to row.
        FakeProcessTable table;
        table.add(10, "explorer.exe");
        table.add(100, "Discord.exe", 10);
        table.add(200, "Discord.exe");
        table.add(300, "Vesktop.exe", 30);
        FakeConnector connector;
        connector.servers = c.servers;
        FakeStanding standing;
        standing.elevated = c.elevated;
        standing.other_session = c.foreign;
        EXPECT_EQ(diagnostic_text(c.denied, c.other_session, table, connector, standing),
                  c.expected);
    }
}

// With neither denied nor other session set, the answer comes from process names alone. The
// connector's configured server is never asked about, and no endpoint is opened.
TEST(DiagnosticText, TellsNotOpenFromNotReadyWithoutLookingUpOwners) {
    struct Case {
        const char* name;
        const char* process;
        std::string expected;
    };
    const Case cases[] = {
        {"no Discord process", "explorer.exe", not_open},
        {"a Discord process without endpoints", "discordcanary.exe", not_ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessTable table;
        table.add(100, c.process);
        FakeConnector connector;
        connector.servers = {{0, 100}};
        FakeStanding standing;
        EXPECT_EQ(diagnostic_text(false, false, table, connector, standing), c.expected);
        EXPECT_EQ(connector.owner_lookups, 0);
        EXPECT_EQ(connector.opens, 0);
    }
}

// Only whole names of known clients match, in any letter case. Names that merely contain one, or
// add a prefix or suffix, do not.
TEST(DiscordRunning, MatchesClientNamesIgnoringLetterCase) {
    struct Case {
        const char* process;
        bool running;
    };
    const Case cases[] = {
        {"Discord.exe", true},      {"DISCORDPTB.EXE", true}, {"discordcanary.exe", true},
        {"VeSkToP.exe", true},      {"legcord.exe", true},    {"discord-helper.exe", false},
        {"notdiscord.exe", false},  {"explorer.exe", false},  {"discord.exe.bak", false},
        {"\u212Ailler.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        FakeProcessTable table;
        table.add(1, "init");
        table.add(2, c.process);
        EXPECT_EQ(discord_running(table.list), c.running);
    }
}

// Servers come out by ascending index, not insertion order, so index 3 (pid 100) precedes index 7
// (pid 55). A parent name holding an invalid byte is sanitised to a replacement character. Pid 55,
// absent from the table, gets the generic name and no parent, and its last value is true from its
// other-session standing.
TEST(PipeOwners, NamesEveryKnownServerInIndexOrder) {
    FakeProcessTable table;
    table.add(10, "bad\xFFname.exe");
    table.add(100, "Discord.exe", 10);
    FakeConnector connector;
    connector.servers = {{7, 55}, {3, 100}};
    FakeStanding standing;
    standing.other_session = {55};
    const auto owners = pipe_owners(table.list, connector, standing);
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0], (PipeOwner{"Discord.exe", "bad\uFFFDname.exe", false, false}));
    EXPECT_EQ(owners[1], (PipeOwner{"a program (process 55)", std::nullopt, false, true}));
    EXPECT_EQ(connector.owner_lookups, 10) << "indices 0 to 9 are each looked up once";
}

}  // namespace
}  // namespace vantorel
