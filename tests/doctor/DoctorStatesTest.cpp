// The real program in worlds with one thing missing each: real audio server, keyring and relay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "TarnPlatform/base/NetworkThread.h"
#include "support/Blackhole.h"
#include "support/Program.h"
#include "support/TestCertificates.h"
#include "support/TlsProxy.h"
#include "support/audio/PrivateAudioServer.h"
#include "support/keyring/PrivateKeyring.h"

namespace tarn::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using Mode = PrivateKeyring::Mode;

/// Everything that the program needs; a test takes away what it is about.
class World {
public:
    explicit World(Mode keyring = Mode::unlocked,
                   const AudioServerOptions& sound = {.pulse = false, .ownBus = false})
        : keyring_(keyring) {
        audio.emplace(sound);
        environment_ = {{"XDG_RUNTIME_DIR", audio->folder()},
                        {"XDG_DATA_HOME", folder.file("data")},
                        {"XDG_CONFIG_HOME", folder.file("config")},
                        {"XDG_STATE_HOME", folder.file("state")}};
        if (const char* const bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            environment_["DBUS_SESSION_BUS_ADDRESS"] = bus;
        }
        relay.emplace(Program::Setup{{binary("tarn-relay"), "--listen", "127.0.0.1:0", "--engine", "script",
                                      folder.write("script.jsonl", "")},
                                     environment_});
        relay->waitForOutput("\n");
        const std::string mark = "listening on ";
        const auto line = relay->out();
        const auto from = line.find(mark) + mark.size();
        set("TARN_API_URL", line.substr(from, line.find('\n') - from) + "/tarn");
        Program issue({{binary("tarn-relay"), "issue-token", "me@example.org"}, environment_});
        EXPECT_EQ(issue.wait(), 0);
        token = issue.out();
        token.pop_back();
    }

    void set(const std::string& name, const std::string& value) { environment_[name] = value; }

    void signIn(const std::string& with) const {
        Program login({{binary("tarn-cli"), "login", "--token-stdin"},
                       environment_,
                       folder.write("token", with + "\n")});
        EXPECT_EQ(login.wait(), 0) << login.err();
    }

    void revoke() const {
        Program program({{binary("tarn-relay"), "revoke-token", "me@example.org"}, environment_});
        EXPECT_EQ(program.wait(), 0) << program.err();
    }

    std::uint16_t relayPort() const {
        const auto& url = environment_.at("TARN_API_URL");
        return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }

    struct Outcome {
        int status = -1;
        std::map<std::string, boost::json::object> checks;
        std::string printed;

        /// "status: detail"
        std::string of(const std::string& name) const {
            const auto& check = checks.at(name);
            return std::string(check.at("status").as_string()) + ": " +
                   std::string(check.at("detail").as_string());
        }
    };

    Outcome examine(std::vector<std::string> arguments = {"doctor", "--json"}) const {
        arguments.insert(arguments.begin(), binary("tarn"));
        Program program({std::move(arguments), environment_});
        Outcome outcome{.status = program.wait(), .checks = {}, .printed = program.out() + program.err()};
        if (const auto out = program.out(); out.starts_with('{')) {
            const auto report = boost::json::parse(out).as_object();
            for (const auto& check : report.at("checks").as_array()) {
                outcome.checks[std::string(check.at("name").as_string())] = check.as_object();
            }
            EXPECT_EQ(report.at("ok").as_bool(), outcome.status == 0);
        }
        EXPECT_THAT(outcome.printed, Not(HasSubstr(token)));
        return outcome;
    }

    TemporaryFolder folder;

private:
    static std::string binary(const std::string& name) { return std::string(TARN_BIN_DIR) + "/" + name; }

    PrivateKeyring keyring_;
    std::map<std::string, std::string> environment_;

public:
    std::optional<PrivateAudioServer> audio;
    std::optional<Program> relay;
    std::string token;
    PrivateKeyring& keyring() { return keyring_; }
};

TEST(Doctor, FindsNothingAtFaultWhereAllIsWell) {
    World world;
    world.signIn(world.token);
    const auto outcome = world.examine();
    EXPECT_EQ(outcome.status, 0) << outcome.printed;
    ASSERT_EQ(outcome.checks.size(), 17U);
    EXPECT_THAT(outcome.of("audio-server"), HasSubstr("ok: PipeWire "));
    EXPECT_EQ(outcome.of("session-manager"), "ok: WirePlumber");
    EXPECT_THAT(outcome.of("capture"), HasSubstr("ok: all that plays on "));
    EXPECT_EQ(outcome.of("keyring"), "ok: open");
    EXPECT_THAT(outcome.of("server"), HasSubstr("(address: TARN_API_URL)"));
    EXPECT_EQ(outcome.of("token"), "ok: accepted by the server");
    EXPECT_EQ(outcome.of("instance"), "ok: none");
    EXPECT_THAT(world.examine({"doctor"}).printed, HasSubstr("ok       keyring          open\n"));
}

TEST(Doctor, SaysOfEachMissingThingWhatItIsAndHowToMendIt) {
    struct Row {
        const char* what;
        Mode keyring;
        AudioServerOptions sound;
        std::function<void(World&)> spoil;
        std::string check;
        std::string says;
        std::string advises;
        int status;
    };
    const AudioServerOptions sound{.pulse = false, .ownBus = false};
    const Row rows[] = {
        {"no audio server", Mode::unlocked, sound, [](World& world) { world.audio.reset(); }, "audio-server",
         "fault: the audio server (PipeWire) is not running", "systemctl --user start", 1},
        {"a hung audio server", Mode::unlocked, sound, [](World& world) { world.audio->pausePipeWire(); },
         "audio-server", "fault: the audio server (PipeWire) does not answer", "systemctl --user restart", 1},
        {"no session manager",
         Mode::unlocked,
         {.sessionManager = false, .pulse = false, .ownBus = false},
         [](World&) {},
         "session-manager",
         "fault: none",
         "wireplumber",
         1},
        {"no devices",
         Mode::unlocked,
         {.pulse = false, .devices = false, .ownBus = false},
         [](World&) {},
         "default-output",
         "fault: none",
         "loudspeakers",
         1},
        {"no keyring", Mode::absent, sound, [](World& world) { world.signIn(world.token); }, "keyring",
         "warning: none on the session bus", "gnome-keyring", 0},
        {"no bus", Mode::unlocked, sound,
         [](World& world) { world.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere"); }, "keyring",
         "warning: no session bus", "gnome-keyring", 0},
        {"a locked keyring", Mode::locked, sound, [](World&) {}, "keyring", "warning: locked", "Unlock", 0},
        {"a hung keyring", Mode::unlocked, sound, [](World& world) { world.keyring().hang(); }, "keyring",
         "fault: the keyring does not answer", "again", 1},
        {"relay down", Mode::unlocked, sound, [](World& world) { world.relay.reset(); }, "server",
         "fault: http://127.0.0.1:", "tarn-relay", 1},
        {"another server", Mode::unlocked, sound,
         [](World& world) { world.set("TARN_API_URL", "http://127.0.0.1:1/%zz"); }, "server",
         "fault: TARN_API_URL", "configuration", 1},
        {"nobody signed in", Mode::unlocked, sound, [](World&) {}, "token", "warning: nobody", "tarn-cli", 0},
        {"a refused token", Mode::unlocked, sound,
         [](World& world) {
             world.signIn(world.token);
             world.revoke();
         },
         "token", "fault: refused by the server (401)", "sign in again", 1},
        {"damaged settings", Mode::unlocked, sound,
         [](World& world) {
             std::filesystem::create_directories(world.folder.file("config/tarn"));
             world.folder.write("config/tarn/settings.json", "{");
         },
         "settings", "warning: ", "settings.json.damaged", 0},
        {"a proxy with a password", Mode::unlocked, sound,
         [](World& world) {
             world.set("TARN_API_URL", "https://account.invalid/tarn");
             world.set("https_proxy", "http://me:hunter2@127.0.0.1:1");
         },
         "proxy", "ok: the server is reached through http://127.0.0.1:1", "", 1},
        {"no certificates", Mode::unlocked, sound,
         [](World& world) {
             world.set("SSL_CERT_FILE", "/nowhere");
             world.set("SSL_CERT_DIR", "/nowhere");
         },
         "certificates", "warning: no certificates in /nowhere", "ca-certificates", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        World world(row.keyring, row.sound);
        row.spoil(world);
        const auto outcome = world.examine();
        EXPECT_EQ(outcome.status, row.status) << outcome.printed;
        EXPECT_THAT(outcome.printed, Not(HasSubstr("hunter2")));
        EXPECT_THAT(outcome.of(row.check), testing::StartsWith(row.says));
        EXPECT_THAT(std::string(outcome.checks.at(row.check).at("advice").as_string()),
                    HasSubstr(row.advises));
    }
}

TEST(Doctor, ReportsWhereEverythingHangs) {
    World world;
    world.signIn(world.token);
    const Blackhole server("127.0.0.1");
    world.set("TARN_API_URL", "http://127.0.0.1:" + std::to_string(server.port()) + "/tarn");
    world.audio->pausePipeWire();
    world.keyring().hang();
    const auto outcome = world.examine();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.checks.size(), 17U);
    for (const auto* const check : {"audio-server", "keyring", "server"}) {
        EXPECT_THAT(outcome.of(check), testing::StartsWith("fault: "));
    }
    EXPECT_EQ(outcome.of("token"), "warning: cannot be read: the keyring does not answer");
    EXPECT_THAT(outcome.of("settings"), testing::StartsWith("ok: "));
}

TEST(Doctor, TellsACertificateThatNobodyVouchesFor) {
    World world;
    const TestCertificates certificates;
    NetworkThread network;
    const TlsProxy proxy(network.executor(), certificates.issue("IP:127.0.0.1"), world.relayPort());
    world.set("TARN_API_URL", "https://127.0.0.1:" + std::to_string(proxy.port()) + "/tarn");
    const auto refused = world.examine();
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.of("certificates"), testing::StartsWith("fault: the server's is refused: "));
    world.set("SSL_CERT_FILE", certificates.authorityFile());
    EXPECT_THAT(world.examine().of("certificates"), testing::EndsWith("; the server's is accepted"));
}

TEST(Doctor, RefusesOtherArguments) {
    const World world(Mode::noBus);
    EXPECT_EQ(world.examine({"doctor", "--jsn"}).status, 2);
    EXPECT_EQ(world.examine({"doctor", "--json", "more"}).status, 2);
}

}  // namespace
}  // namespace tarn::test
