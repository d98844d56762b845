// Command line and fault plans of the stand-in.
#include <gtest/gtest.h>

#include "tests/tools/zelmo-standin/support/standin_process.h"
#include "tools/zelmo-standin/command_line.h"
#include "tools/zelmo-standin/faults.h"

namespace zelmo_standin {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, DefaultsServeOneDemoAccountOnLoopback) {
  // With no arguments the parser chooses to serve on loopback with one demonstration account. An
  // empty db means no database file was given.
  const CommandLine line = ParseCommandLine({});
  EXPECT_EQ(line.command, CommandLine::Command::kServe);
  EXPECT_EQ(line.listen.host, "127.0.0.1");
  EXPECT_EQ(line.listen.port, 8080);
  EXPECT_EQ(line.listen.path, "/index.php");
  EXPECT_EQ(line.db, "");
  EXPECT_EQ(line.release, "2013.03.1");
  ASSERT_EQ(line.users.size(), 1u);
  EXPECT_EQ(line.users[0].login, "demo");
  EXPECT_EQ(line.users[0].password, "demo");
  EXPECT_EQ(line.users[0].displayName, "Demo Benutzer");
}

TEST(CommandLine, TakesEveryOption) {
  // The list covers both forms of an option value: a separate argument, and "--user=bob:pw" after
  // an equals sign. It also covers an IPv6 host in brackets with port 0, and two fault rules that
  // must keep their order.
  const CommandLine line = ParseCommandLine({"--listen",
                                             "[::1]:0",
                                             "--path",
                                             "/zelmo/index.php",
                                             "--tls-cert",
                                             "c.pem",
                                             "--tls-key",
                                             "k.pem",
                                             "--db",
                                             "s.db",
                                             "--user",
                                             "anna:geheim:Anna Beispiel: Vertrieb",
                                             "--user=bob:pw",
                                             "--release",
                                             "2012.10.4",
                                             "--fault",
                                             "*:3:drop",
                                             "--fault",
                                             "Addressbook.saveContact:1:slow:250",
                                             "--request-deadline",
                                             "1500",
                                             "--idle-timeout",
                                             "250",
                                             "--max-requests",
                                             "3"});
  EXPECT_EQ(line.listen.host, "::1");
  EXPECT_EQ(line.listen.port, 0);
  EXPECT_EQ(line.listen.path, "/zelmo/index.php");
  EXPECT_EQ(line.listen.tlsCert, "c.pem");
  EXPECT_EQ(line.listen.tlsKey, "k.pem");
  EXPECT_EQ(line.db, "s.db");
  ASSERT_EQ(line.users.size(), 2u);  // given accounts replace the demonstration account
  EXPECT_EQ(line.users[0].login, "anna");
  EXPECT_EQ(line.users[0].password, "geheim");
  // Everything after the second colon is the display name, colons included.
  EXPECT_EQ(line.users[0].displayName, "Anna Beispiel: Vertrieb");
  // With no display name given, the login is used as the name.
  EXPECT_EQ(line.users[1].displayName, "bob");
  EXPECT_EQ(line.release, "2012.10.4");
  ASSERT_EQ(line.faults.size(), 2u);
  EXPECT_EQ(line.faults[0].method, "*");
  // A rule reads method:every:kind, and slow takes a fourth field, the delay in milliseconds.
  EXPECT_EQ(line.faults[0].every, 3u);
  EXPECT_EQ(line.faults[0].kind, FaultKind::kDrop);
  EXPECT_EQ(line.faults[1].kind, FaultKind::kSlow);
  EXPECT_EQ(line.faults[1].delay, std::chrono::milliseconds(250));
  EXPECT_EQ(line.listen.limits.requestDeadline, std::chrono::milliseconds(1500));
  EXPECT_EQ(line.listen.limits.idleTimeout, std::chrono::milliseconds(250));
  EXPECT_EQ(line.listen.limits.maxRequests, 3u);
}

TEST(CommandLine, TlsWithoutListenUsesPort8443) {
  // 8443 is used only when --listen is absent; an explicit --listen port wins even with TLS.
  EXPECT_EQ(ParseCommandLine({"--tls-cert", "c", "--tls-key", "k"}).listen.port, 8443);
  EXPECT_EQ(
      ParseCommandLine({"--tls-cert", "c", "--tls-key", "k", "--listen", "0.0.0.0:9"}).listen.port,
      9);
}

TEST(CommandLine, Dump) {
  // The dump command takes a database file and the application whose records it lists.
  const CommandLine line = ParseCommandLine({"dump", "--db", "s.db", "--application", "Tasks"});
  EXPECT_EQ(line.command, CommandLine::Command::kDump);
  EXPECT_EQ(line.db, "s.db");
  EXPECT_EQ(line.application, "Tasks");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  // These are refused: a --listen without host, port or with a port over 65535 or not a number; a
  // relative path or one with a space; a certificate without its key or the reverse; a user
  // lacking login or password; malformed fault rules, every 0 and unknown kinds; empty, missing or
  // folder file names; zero, negative or suffixed limits and a deadline of 3600001; unknown
  // options and stray words; and dump without --db, with Mail, or with --listen.
  const Args cases[] = {
      {"--listen"},
      {"--listen", "8080"},
      {"--listen", "127.0.0.1:"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", "127.0.0.1:http"},
      {"--listen", ":80"},
      {"--path", "index.php"},
      {"--path", "/a b"},
      {"--tls-cert", "c.pem"},
      {"--tls-key", "k.pem"},
      {"--user", "demo"},
      {"--user", "demo:"},
      {"--user", ":pw"},
      {"--release", ""},
      {"--fault", "x"},
      {"--fault", "*:0:drop"},
      {"--fault", "*:1:crash"},
      {"--fault", "*:-1:drop"},
      {"--fault", "*:1:slow:"},
      {"--fault", "*:1:slow:abc"},
      {"--fault", ":1:drop"},
      {"--db", ""},
      {"--users-file", ""},
      {"--users-file", "/nonexistent/users"},
      {"--users-file", "/"},
      {"--request-deadline", "0"},
      {"--request-deadline", "-5"},
      {"--request-deadline", "2s"},
      {"--request-deadline", "3600001"},
      {"--idle-timeout", "0"},
      {"--idle-timeout", "1s"},
      {"--max-requests", "0"},
      {"--max-requests", "-1"},
      {"--connections"},
      {"--verbose"},
      {"stray"},
      {"dump"},
      {"dump", "--db", "s.db", "--application", "Mail"},
      {"dump", "--db", "s.db", "--listen", "127.0.0.1:1"},
  };
  for (const Args& args : cases) {
    // The arguments are joined into one text for the failure message, so an accepted case can be
    // identified.
    std::string shown;
    for (const auto& a : args) {
      shown += a + " ";
    }
    EXPECT_THROW(ParseCommandLine(args), UsageError) << shown;
  }
}

TEST(CommandLine, AccountsAlsoComeFromAFileAndTheEnvironment) {
  standin_test::TempPath file(".users");
  // The file mixes CRLF and LF endings and includes a comment line and an empty line. The second
  // argument to ParseCommandLine is the environment's account text.
  ravlen::test::WriteFile(file.path(), "# accounts\r\nanna:geheim:Anna Beispiel\r\n\nbob:pw\n");
  const CommandLine line = ParseCommandLine({"--user", "carl:x", "--users-file", file.path()},
                                            "dora:d-pw:Dora\n\n# more\neva:e-pw");
  std::vector<std::string> seen;
  for (const UserArg& user : line.users) {
    seen.push_back(user.login + "|" + user.password + "|" + user.displayName);
  }
  // Accounts come from the command line first, then the file, then the environment. A missing
  // display name becomes the login.
  EXPECT_EQ(seen, (std::vector<std::string>{"carl|x|carl", "anna|geheim|Anna Beispiel",
                                            "bob|pw|bob", "dora|d-pw|Dora", "eva|e-pw|eva"}));
  // Accounts from the environment alone also replace the demonstration account.
  const CommandLine fromEnvironment = ParseCommandLine({}, "dora:d-pw");
  ASSERT_EQ(fromEnvironment.users.size(), 1u);
  EXPECT_EQ(fromEnvironment.users[0].login, "dora");
}

TEST(CommandLine, ErrorsNeverRepeatAPassword) {
  // The cases are an empty password, a word with no colon, a stray word that looks like
  // login:password, and a stray word after a valid user. None of the refused texts may be quoted
  // back, since any of them could be a password.
  for (const Args& args : {Args{"--user", "demo:"}, Args{"--user", "s3cr3t-pw"},
                           Args{"s3cr3t-pw:x"}, Args{"--user", "demo:s3cr3t-pw", "s3cr3t-pw"}}) {
    try {
      ParseCommandLine(args);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos) << error.what();
    }
  }
  standin_test::TempPath file(".users");
  ravlen::test::WriteFile(file.path(), "anna:geheim\ns3cr3t-pw\n");
  // The same rule holds for the file and environment sources. There the error must point to a line
  // instead of quoting it.
  for (const auto& [args, variable] :
       {std::pair<Args, std::optional<std::string>>{{"--users-file", file.path()}, std::nullopt},
        {{}, "anna:geheim\ns3cr3t-pw:"},
        {{}, "s3cr3t-pw"}}) {
    try {
      ParseCommandLine(args, variable);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).find("s3cr3t"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("line "), std::string::npos) << error.what();
    }
  }
}

TEST(FaultPlan, PicksEveryNthCallOfItsMethod) {
  // With every 2, the second and fourth saveTask calls fail and the first and third pass.
  FaultPlan plan({*ParseFaultRule("Tasks.saveTask:2:html")});
  std::vector<FaultKind> seen;
  for (int i = 0; i < 3; ++i) {
    // Next is called once per request with its method name and returns that request's failure and
    // delay.
    seen.push_back(plan.Next("Tasks.saveTask").failure);
    // Calls of other methods do not move its count.
    EXPECT_EQ(plan.Next("Calendar.saveEvent").failure, FaultKind::kNone);
  }
  seen.push_back(plan.Next("Tasks.saveTask").failure);
  EXPECT_EQ(seen, (std::vector<FaultKind>{FaultKind::kNone, FaultKind::kHtml, FaultKind::kNone,
                                          FaultKind::kHtml}));
}

TEST(FaultPlan, StarCountsEveryCallAndSlowAddsToAFailure) {
  // Three star rules: an empty answer every third call, a 40 ms delay on every call, and a dropped
  // connection every third call.
  FaultPlan plan(
      {*ParseFaultRule("*:3:empty"), *ParseFaultRule("*:1:slow:40"), *ParseFaultRule("*:3:drop")});
  const FaultDecision first = plan.Next("a");
  EXPECT_EQ(first.failure, FaultKind::kNone);
  EXPECT_EQ(first.delay, std::chrono::milliseconds(40));
  plan.Next("");  // a request that named no method still counts for "*"
  const FaultDecision third = plan.Next("b");
  EXPECT_EQ(third.failure, FaultKind::kEmpty);  // the first fault listed wins
  // The slow rule's delay still applies to the call that fails.
  EXPECT_EQ(third.delay, std::chrono::milliseconds(40));
}

}  // namespace
}  // namespace zelmo_standin
