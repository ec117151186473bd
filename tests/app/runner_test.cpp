/*
 * Runs the built program as a child process and judges it by its exit status and by what it
 * prints, above all the JSON lines of its trace. A test writes a script of timed commands into a
 * fresh folder with WriteFile, passes it to RunGame, which waits for the program to end, and then
 * searches the text or lets Events pick out the lines of one kind. Headless time moves in steps of
 * a sixtieth of a second, so a script time names a frame: 0.5 s is frame 30. Status 0 is a
 * finished run, 1 a script line that failed, 2 a start that failed. Some tests read files by
 * relative path, so the working directory must be the repository's root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/script.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

// The exit code, or -1 when the program did not end by itself (a signal, say), and the text it
// printed.
struct Result {
    int status;
    std::string out;
};

// Runs the real program, as a player's automation would; `withErrors` captures stderr too.
Result RunGame(const std::string& args, bool withErrors = false, const std::string& wrapper = "") {
    // The line goes through the shell, so `wrapper` is simply put in front and has to end with a
    // space. Without `withErrors` the error output is dropped, which keeps a trace on standard
    // output free of other lines.
    std::string cmd =
        wrapper + std::string(BF_BRINEFALL_EXE) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // Reads until the program closes its output. Closing earlier could cut the run short, and a
    // program with much to print would stall on a full pipe if nobody read it.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // Waits for the child and gives its raw wait status, from which the exit code has to be
    // unpacked.
    int raw = pclose(p);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

// Replaces a file that is already there, but does not create its folder. The stream is a temporary
// that closes at the end of its statement, so the text is on disk before the path is returned to a
// caller that starts the program with it.
std::string WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
    return p.string();
}

// Two runs that differ in nothing but their data folder must print the same bytes. The needles
// then make sure that the equal traces also hold something: the scripted call, the probe and the
// scene's own ticks.
TEST(Runner, SameSeedAndScriptGiveByteIdenticalTraces) {
    auto dir = test::FreshDir("runner-determinism");
    std::string script = WriteFile(dir / "s.jsonl",
                                   "{\"t\": 0.5, \"do\": \"call\", \"path\": \"Host\", \"component\": "
                                   "\"Greeter\", \"method\": \"Greet\", \"arg\": \"sea\"}\n"
                                   "# a comment line\n"
                                   "{\"t\": 1.0, \"do\": \"probe\", \"path\": \"Carousel\"}\n");
    // `--trace -` sends the trace to standard output, where RunGame collects it. The line ends
    // with the option that needs a value, so each run adds a folder of its own and starts without
    // what the other one saved.
    std::string common =
        "--headless --scene sandbox --seconds 2 --seed 7 --script " + script + " --trace - --data-dir ";
    Result a = RunGame(common + (dir / "a").string());
    Result b = RunGame(common + (dir / "b").string());
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("\"msg\":\"Hello, sea!\""), std::string::npos);
    // The call was set for 0.5 s and its log line carries frame 30, which ties script time to the
    // frame count.
    EXPECT_NE(a.out.find("{\"frame\":30,\"t\":0.5,\"ev\":\"log\""), std::string::npos);
    EXPECT_NE(a.out.find("\"ev\":\"probe\",\"path\":\"Carousel\""), std::string::npos);
    EXPECT_NE(a.out.find("\"msg\":\"tick 3\""), std::string::npos);
    // The wobble draws on the random source: another seed moves the carousel elsewhere.
    Result c = RunGame("--headless --scene sandbox --seconds 2 --seed 8 --script " + script +
                       " --trace - --data-dir " + (dir / "c").string());
    EXPECT_NE(a.out, c.out);
}

// Every case must end the run with status 1 and a message that begins with the file's name and the
// line at fault.
TEST(Runner, BadScriptLinesStopTheRunWithTheirLineNumber) {
    auto dir = test::FreshDir("runner-bad");
    struct Case {
        std::string script;
        std::string mustSay;
    };
    const Case cases[] = {
        {"{\"t\": 0.1, \"do\": \"probe\", \"path\": \"Host\"}\n{not json}\n", "s.jsonl:2: not valid JSON"},
        {"{\"t\": 0.1, \"do\": \"dance\"}\n", "s.jsonl:1: unknown command \"dance\""},
        {"{\"do\": \"probe\", \"path\": \"Host\"}\n", "s.jsonl:1: \"t\" must be"},
        {"{\"t\": 0.1, \"do\": \"axes\", \"horizontal\": 3, \"vertical\": 0}\n",
         "s.jsonl:1: axes: \"horizontal\" must be"},
        {"\n{\"t\": 0.2, \"do\": \"call\", \"path\": \"Ghost\", \"component\": \"Greeter\", \"method\": "
         "\"Greet\"}\n",
         "s.jsonl:2: call: no active object \"Ghost\""},
        {"{\"t\": 0.2, \"do\": \"call\", \"path\": \"Host\", \"component\": \"Greeter\", \"method\": "
         "\"Shout\"}\n",
         "s.jsonl:1: call: Greeter has no method Shout"},
        {"{\"t\": 0.2, \"do\": \"probe\", \"path\": \"Host\", \"component\": \"Rigid\"}\n",
         "s.jsonl:1: probe: Host has no component Rigid"},
    };
    for (const Case& c : cases) {
        // The same name is written again for each case, so that every expected message can start
        // with "s.jsonl".
        std::string script = WriteFile(dir / "s.jsonl", c.script);
        Result r = RunGame("--headless --scene sandbox --seconds 1 --data-dir " + (dir / "d").string() +
                               " --script " + script,
                           true);
        // A bad script gives 1, while a scene that cannot be loaded gives 2, so automation can
        // tell them apart.
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.out.find(c.mustSay), std::string::npos) << "got: " << r.out << "\nwanted: " << c.mustSay;
    }
}

TEST(Runner, StartUpErrorsAreOneClearLine) {
    auto dir = test::FreshDir("runner-start");
    Result r = RunGame("--headless --scene nowhere --frames 1 --data-dir " + (dir / "d").string(), true);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("scenes/nowhere.json: file not found"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bf

namespace bf {
namespace {
TEST(Runner, SandboxShowsEachFacilityAtWork) {
    auto dir = test::FreshDir("runner-facilities");
    // The button is reached in two ways, by its path at 0.5 s and by a pointer that goes down at
    // 640, 360 and up 0.05 s (3 frames) later. The last pair does the same in a corner, as the
    // counter-check.
    std::string script =
        WriteFile(dir / "s.jsonl",
                  "{\"t\": 0.2, \"do\": \"axes\", \"horizontal\": 1, \"vertical\": 0}\n"
                  "{\"t\": 0.5, \"do\": \"press\", \"path\": \"UI/Hello\"}\n"
                  "{\"t\": 0.6, \"do\": \"call\", \"path\": \"Swimmer\", \"component\": \"Animator\", "
                  "\"method\": \"SetTrigger\", \"arg\": \"Blink\"}\n"
                  "{\"t\": 1.0, \"do\": \"pointer\", \"phase\": \"down\", \"x\": 640, \"y\": 360}\n"
                  "{\"t\": 1.05, \"do\": \"pointer\", \"phase\": \"up\", \"x\": 640, \"y\": 360}\n"
                  "{\"t\": 1.2, \"do\": \"pointer\", \"phase\": \"down\", \"x\": 10, \"y\": 10}\n"
                  "{\"t\": 1.25, \"do\": \"pointer\", \"phase\": \"up\", \"x\": 10, \"y\": 10}\n");
    Result r = RunGame("--headless --scene sandbox --seconds 2 --script " + script +
                       " --trace - --data-dir " + (dir / "d").string());
    ASSERT_EQ(r.status, 0);
    // Counts how often a text occurs in the output. Each search starts one character after the
    // last hit, so it moves on every time and ends at npos. Exact counts are wanted here because
    // an event that fires twice is as wrong as one that never comes.
    auto count = [&](const std::string& needle) {
        size_t n = 0;
        for (size_t at = r.out.find(needle); at != std::string::npos; at = r.out.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"msg\":\"Hello, button!\""),
              2u);  // pressed by the script, clicked by the pointer; the miss clicks nothing
    EXPECT_EQ(count("\"msg\":\"Swimmer meets Buoy\""), 1u);  // physics, moved by the input axes
    // Meeting and leaving are each reported once, so the contact must not flicker while the two
    // overlap.
    EXPECT_EQ(count("\"msg\":\"Swimmer leaves Buoy\""), 1u);
    EXPECT_EQ(count("\"msg\":\"Swimmer blinks 1\""), 1u);  // an animation event after the trigger
    EXPECT_EQ(count("\"ev\":\"sound\",\"clip\":\"event\",\"source\":\"Clock\""), 3u);  // audio at each tick
    EXPECT_NE(r.out.find("\"ev\":\"scene\",\"name\":\"sandbox\""), std::string::npos);
}
}  // namespace
}  // namespace bf

namespace bf {
namespace {
TEST(Runner, ASwimAroundTheIslandShowsTheLevelOnTheTrace) {
    auto dir = test::FreshDir("runner-swim");
    // The script is a file of the repository, not one written here; its path only resolves from
    // the root.
    Result r = RunGame(
        "--headless --scene volcano_island --seconds 30 --script tests/scenarios/swim.jsonl --trace - "
        "--data-dir " +
        (dir / "d").string());
    ASSERT_EQ(r.status, 0);
    for (const char* needle :
         {"\"ev\":\"scene\",\"name\":\"volcano_island\"",
          "\"ev\":\"setting\",\"key\":\"GoldCurrent\",\"value\":0",
          "\"ev\":\"text\",\"path\":\"HUD/Gold\",\"text\":\"0\"", "\"ev\":\"sound\",\"clip\":\"drink\"",
          "\"ev\":\"sound\",\"clip\":\"BtnDown\"", "\"ev\":\"probe\",\"path\":\"HUD/Bars/Energy\""})
        EXPECT_NE(r.out.find(needle), std::string::npos) << needle;
    // The same swim again gives the same trace, byte for byte.
    Result again = RunGame(
        "--headless --scene volcano_island --seconds 30 --script tests/scenarios/swim.jsonl --trace - "
        "--data-dir " +
        (dir / "e").string());
    // The second swim has its own data folder, since progress saved by the first could change its
    // starting values and with them the trace.
    EXPECT_EQ(again.out, r.out);
    // The energy bar moved while the dolphin swam, and hunger fell over the half minute.
    EXPECT_NE(r.out.find("\"value\":0.98"), std::string::npos);
    EXPECT_NE(r.out.find("\"path\":\"HUD/Bars/Hunger\",\"component\":\"Indicator\""), std::string::npos);
}

// The tutorial of a first start, gone through in its first half second: a tap in a frame of its
// own for each step, and a press of the dolphin icon and of the upgrade control on their steps.
std::string TutorialTaps() {
    // Builds the lines as text, for a test to put in front of its own. The last tap comes at 0.45
    // s, so lines from 0.5 s on find the tutorial finished.
    std::string out;
    // Down and up carry the same time, so one frame gets the whole tap.
    auto tap = [&out](double t) {
        for (const char* phase : {"down", "up"})
            out += "{\"t\": " + std::to_string(t) + ", \"do\": \"pointer\", \"phase\": \"" + phase +
                   "\", \"x\": 640, \"y\": 360}\n";
    };
    // Steps are 0.025 s apart, which is one and a half frames, so no two of them can fall into the
    // same frame. The ten taps run from 0.05 to 0.275 s.
    double t = 0.05;
    for (int k = 0; k < 10; ++k, t += 0.025)
        tap(t);
    // The loop has already moved `t` on after its last tap, so this press uses it as it stands, at
    // 0.3 s. The later steps add their 0.025 s first: taps from 0.325 to 0.4 s, the second press
    // at 0.425 s.
    out += "{\"t\": " + std::to_string(t) + ", \"do\": \"press\", \"path\": \"HUD/Tutorial/WhaleMenu\"}\n";
    for (int k = 0; k < 4; ++k)
        tap(t += 0.025);
    out += "{\"t\": " + std::to_string(t += 0.025) + ", \"do\": \"press\", \"path\": \"HUD/Tutorial/Buy\"}\n";
    tap(t += 0.025);
    return out;
}

// A fresh data folder makes this a first start with its tutorial, which is tapped through before
// the pause button is pressed.
TEST(Runner, ThePauseMenusQuitEndsAHeadlessRun) {
    auto dir = test::FreshDir("runner-quit");
    std::string script = WriteFile(dir / "quit.jsonl", TutorialTaps() +
                                   "{\"t\": 1.0, \"do\": \"press\", \"path\": \"HUD/Pause\"}\n"
                                   "{\"t\": 2.0, \"do\": \"press\", \"path\": \"HUD/PauseMenu/Quit\"}\n");
    Result r = RunGame("--headless --scene volcano_island --seconds 60 --script " + script +
                       " --trace - --data-dir " + (dir / "d").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"ev\":\"quit\""), std::string::npos);
    const std::string end = "\"ev\":\"end\",\"frames\":";
    const size_t at = r.out.find(end);
    ASSERT_NE(at, std::string::npos);
    // Reading the number stops at the first character that is not a digit, so the rest of the
    // trace after it does no harm.
    const long frames = std::stol(r.out.substr(at + end.size()));
    // The press at 2.0 s falls on frame 120, and one frame more is allowed for. Had the press been
    // ignored, the minute would have given 3600.
    EXPECT_GE(frames, 120);
    EXPECT_LE(frames, 121) << "the run ends with the frame of the press, not after its minute";
}
}  // namespace
}  // namespace bf

namespace bf {
namespace {
// A headless run without a limit says how it ends, and Ctrl+C ends it as a finished run: the
// trace gets its last line.
TEST(Runner, AnEndlessHeadlessRunSaysHowToStopItAndStopsOnCtrlC) {
    // `timeout` sends the interrupt after one second of real time, as Ctrl+C would, and
    // `--preserve-status` hands on the program's own exit code instead of its 124. A status of 0
    // therefore means that the program caught the signal and ended in order; one killed by it
    // would not give 0. The trace goes to a file here, apart from the message the test looks for.
    auto dir = test::FreshDir("runner-endless");
    Result r = RunGame("--headless --scene sandbox --trace " + (dir / "t.jsonl").string() + " --data-dir " +
                           (dir / "d").string(),
                       true, "timeout --preserve-status -s INT 1 ");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("running headless until stopped with Ctrl+C"), std::string::npos) << r.out;
    std::ifstream in(dir / "t.jsonl");
    std::string line, last;
    // Keeps only the last line. The program has ended by now, so the file is complete.
    while (std::getline(in, line))
        last = line;
    EXPECT_NE(last.find("\"ev\":\"end\""), std::string::npos) << last;
}
}  // namespace
}  // namespace bf

namespace bf {
namespace {
// The trace lines of one kind, parsed.
std::vector<nlohmann::ordered_json> Events(const std::string& trace, const std::string& ev) {
    // Keeps the order of the trace. Parsing is told not to throw: a line that is not JSON comes
    // back as discarded and is passed over, and an object without "ev" reads as "" and matches no
    // kind.
    std::vector<nlohmann::ordered_json> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("ev", "") == ev) out.push_back(std::move(j));
    }
    return out;
}

TEST(Runner, ProbesReachInactiveObjectsAndActivateSwitchesThem) {
    auto dir = test::FreshDir("runner-activate");
    // The lamp is off in the scene file. It is probed as it was saved, after being switched on
    // itself, and after its parent was switched off, which gives the three states compared below.
    std::string script = WriteFile(dir / "s.jsonl",
                                   "{\"t\": 0.1, \"do\": \"probe\", \"path\": \"Carousel/Lamp\"}\n"
                                   "{\"t\": 0.2, \"do\": \"activate\", \"path\": \"Carousel/Lamp\", \"active\": true}\n"
                                   "{\"t\": 0.3, \"do\": \"probe\", \"path\": \"Carousel/Lamp\"}\n"
                                   "{\"t\": 0.9, \"do\": \"activate\", \"path\": \"Carousel\", \"active\": false}\n"
                                   "{\"t\": 1.0, \"do\": \"probe\", \"path\": \"Carousel/Lamp\"}\n");
    Result r = RunGame("--headless --scene sandbox --seconds 2 --script " + script + " --trace - --data-dir " +
                       (dir / "d").string());
    ASSERT_EQ(r.status, 0) << r.out;
    auto probes = Events(r.out, "probe");
    ASSERT_EQ(probes.size(), 3u) << r.out;
    EXPECT_EQ(probes[0]["active"], false);
    EXPECT_EQ(probes[0]["activeInHierarchy"], false);
    EXPECT_TRUE(probes[0]["fields"].contains("TimerLogger")) << "an inactive object still shows its fields";
    EXPECT_EQ(probes[1]["active"], true);
    EXPECT_EQ(probes[1]["activeInHierarchy"], true);
    // Switched off through its parent: still active itself, no longer in the running scene.
    EXPECT_EQ(probes[2]["active"], true);
    EXPECT_EQ(probes[2]["activeInHierarchy"], false);
    // The lamp's timer ran only while it was on: 0.2 .. 0.9 s at a tick every 0.25 s.
    size_t ticks = 0;
    // A prefix test, so only the lamp's messages count and not those of the other timer in the
    // scene; each match adds 1.
    for (const auto& log : Events(r.out, "log"))
        ticks += log["msg"].get<std::string>().rfind("lamp ", 0) == 0;
    // Switched on at 0.2 s it ticks at 0.45 and 0.7 s; the next tick would come at 0.95 s, after
    // the parent went off at 0.9 s.
    EXPECT_EQ(ticks, 2u);
}

TEST(Runner, AProbeOfAComponentWithoutAPathListsEveryActiveCarrierInHierarchyOrder) {
    auto dir = test::FreshDir("runner-probe-all");
    // Each probe has a time of its own and so a frame of its own, which is what lets the loop
    // below tell their answers apart.
    std::string script = WriteFile(dir / "s.jsonl",
                                   "{\"t\": 0.1, \"do\": \"probe\", \"component\": \"TimerLogger\"}\n"
                                   "{\"t\": 0.2, \"do\": \"activate\", \"path\": \"Carousel/Lamp\", \"active\": true}\n"
                                   "{\"t\": 0.3, \"do\": \"probe\", \"component\": \"TimerLogger\"}\n"
                                   "{\"t\": 0.4, \"do\": \"probe\", \"component\": \"Behaviour\"}\n"
                                   "{\"t\": 0.5, \"do\": \"activate\", \"path\": \"Clock\", \"active\": false}\n"
                                   "{\"t\": 0.6, \"do\": \"probe\", \"component\": \"TimerLogger\"}\n");
    Result r = RunGame("--headless --scene sandbox --seconds 1 --script " + script + " --trace - --data-dir " +
                       (dir / "d").string());
    ASSERT_EQ(r.status, 0) << r.out;
    // The probe lines of each script line, in the order the lines ran.
    std::vector<std::vector<std::string>> rounds;
    // No frame has this number, so the first probe line opens the first round. A new round starts
    // whenever the frame changes, and lines of the same frame join the current one.
    int lastFrame = -1;
    for (const auto& p : Events(r.out, "probe")) {
        if (p["frame"].get<int>() != lastFrame) rounds.emplace_back();
        lastFrame = p["frame"].get<int>();
        rounds.back().push_back(p["path"].get<std::string>() + " " + p["component"].get<std::string>());
    }
    using Paths = std::vector<std::string>;
    // A probe that found nothing would print no line and leave no round, so four rounds also mean
    // that each of the four probes found something.
    ASSERT_EQ(rounds.size(), 4u) << r.out;
    // Only active objects, parents before children, the scene's roots in file order.
    EXPECT_EQ(rounds[0], (Paths{"Clock TimerLogger"}));
    EXPECT_EQ(rounds[1], (Paths{"Clock TimerLogger", "Carousel/Lamp TimerLogger"}));
    // The clock was switched off at 0.5 s, so only the lamp is left.
    EXPECT_EQ(rounds[3], (Paths{"Carousel/Lamp TimerLogger"}));
    // A base type finds every object whose component derives from it, each object once.
    EXPECT_GE(rounds[2].size(), 4u) << r.out;
    // The line names the type that was asked for, not the derived one the object carries, hence
    // "Behaviour" beside the lamp although its component is a TimerLogger.
    EXPECT_EQ(std::count(rounds[2].begin(), rounds[2].end(), "Carousel/Lamp Behaviour"), 1);
    EXPECT_EQ(std::count(rounds[2].begin(), rounds[2].end(), "Carousel/Seat Behaviour"), 0) << "Seat has no behaviour";
}

// A type name nobody registered is an error of the script and stops it.
TEST(Runner, AProbeOfAnUnknownComponentTypeStopsTheRun) {
    auto dir = test::FreshDir("runner-probe-unknown");
    std::string script = WriteFile(dir / "s.jsonl", "{\"t\": 0.1, \"do\": \"probe\", \"component\": \"Kraken\"}\n");
    Result r = RunGame("--headless --scene sandbox --seconds 1 --script " + script + " --data-dir " +
                           (dir / "d").string(),
                       true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("s.jsonl:1: probe: no component type Kraken"), std::string::npos) << r.out;
}

TEST(Runner, ActivateNamesWhatItCannotFind) {
    auto dir = test::FreshDir("runner-activate-bad");
    struct Case {
        std::string line;
        std::string mustSay;
    };
    // The last case shows the difference between the commands: the lamp exists but is off, which
    // `activate` accepts and `press` does not.
    const Case cases[] = {
        {"{\"t\": 0.1, \"do\": \"activate\", \"path\": \"Carousel/Nowhere\", \"active\": true}",
         "s.jsonl:1: activate: no object \"Carousel/Nowhere\""},
        {"{\"t\": 0.1, \"do\": \"activate\", \"path\": \"Carousel\"}", "s.jsonl:1: activate: \"active\" must be"},
        {"{\"t\": 0.1, \"do\": \"press\", \"path\": \"Carousel/Lamp\"}", "s.jsonl:1: press: no active object"},
    };
    for (const Case& c : cases) {
        std::string script = WriteFile(dir / "s.jsonl", c.line + "\n");
        Result r = RunGame("--headless --scene sandbox --seconds 1 --script " + script + " --data-dir " +
                               (dir / "d").string(),
                           true);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.out.find(c.mustSay), std::string::npos) << "got: " << r.out << "\nwanted: " << c.mustSay;
    }
}

TEST(Runner, AWorldProbeGivesTheSceneTheClockAndEachSingleton) {
    auto dir = test::FreshDir("runner-world");
    // The tutorial is over at 0.45 s, so the first look at 0.5 s finds normal play and the pause
    // button can be pressed at 1.0 s. Script time runs on while the game is paused, or the lines
    // at 1.5 and 1.6 s would never come.
    std::string script = WriteFile(dir / "s.jsonl", TutorialTaps() +
                                   "{\"t\": 0.5, \"do\": \"world\"}\n"
                                   "{\"t\": 1.0, \"do\": \"press\", \"path\": \"HUD/Pause\"}\n"
                                   "{\"t\": 1.5, \"do\": \"world\"}\n"
                                   "{\"t\": 1.6, \"do\": \"probe\", \"path\": \"Player\", \"component\": \"Animator\"}\n");
    Result r = RunGame("--headless --scene volcano_island --seconds 2 --script " + script +
                       " --trace - --data-dir " + (dir / "d").string());
    ASSERT_EQ(r.status, 0) << r.out;
    auto worlds = Events(r.out, "world");
    ASSERT_EQ(worlds.size(), 2u) << r.out;
    EXPECT_EQ(worlds[0]["frame"], 30);
    EXPECT_EQ(worlds[0]["scene"], "volcano_island");
    EXPECT_EQ(worlds[0]["timeScale"], 1.0);
    EXPECT_EQ(worlds[1]["timeScale"], 0.0) << "paused";
    // Maps the name of each singleton type to the name of the object that carries it. The keys are
    // matched letter for letter, so they have to be spelled as the program prints them.
    const auto& instances = worlds[0]["instances"];
    EXPECT_EQ(instances["PlayerController"], "Player");
    EXPECT_EQ(instances["MainConroller"], "LevelController");
    EXPECT_EQ(instances["MonoPull"], "Pool");
    EXPECT_EQ(instances["Sounder"], "Sounder");
    EXPECT_EQ(instances["KoAdsManager"], "KoAdsManager");

    // The dolphin at rest swims its animation at the slowest speed, not the controller's default 1.
    auto probes = Events(r.out, "probe");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_FLOAT_EQ(probes[0]["fields"]["parameters"]["Speed"].get<float>(), 0.3f) << probes[0].dump();
}

TEST(Runner, AWorldProbeBeforeAnySingletonShowsThemUnset) {
    auto dir = test::FreshDir("runner-world-sandbox");
    std::string script = WriteFile(dir / "s.jsonl", "{\"t\": 0.1, \"do\": \"world\"}\n");
    Result r = RunGame("--headless --scene sandbox --seconds 0.5 --script " + script + " --trace - --data-dir " +
                       (dir / "d").string());
    ASSERT_EQ(r.status, 0);
    auto worlds = Events(r.out, "world");
    ASSERT_EQ(worlds.size(), 1u);
    EXPECT_EQ(worlds[0]["scene"], "sandbox");
    // The sandbox has no player, so this entry reads as null and not as an object's name.
    EXPECT_TRUE(worlds[0]["instances"]["PlayerController"].is_null()) << worlds[0].dump();
}
}  // namespace
}  // namespace bf

namespace bf {
namespace {
// The code block that follows `marker` in a Markdown text.
std::string BlockAfter(const std::string& text, const std::string& marker) {
    // Finds the marker first and then the next fence behind it. An empty result stands for a
    // missing marker or a fence that is not opened or closed, which the caller checks for.
    size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    // Only a bare fence followed directly by a line break counts as the opening, so the block in
    // the guide must not name a language there.
    size_t open = text.find("```\n", at);
    if (open == std::string::npos) return "";
    // Steps over the three backticks and the line break. The break before the closing fence stays
    // in the result, as the program's output ends with one too.
    open += 4;
    size_t close = text.find("```", open);
    return close == std::string::npos ? "" : text.substr(open, close - open);
}

// The automation guide's example is what the runner really prints.
TEST(Runner, TheAutomationGuidesExampleIsTheRealOutput) {
    std::ifstream in("docs/automation.md");
    ASSERT_TRUE(in) << "run from the repository's root";
    std::stringstream doc;
    doc << in.rdbuf();
    // Both markers are sentences of the guide; whoever rewords them there has to change them here.
    const std::string script = BlockAfter(doc.str(), "`swim.jsonl`:");
    const std::string printed = BlockAfter(doc.str(), "--script swim.jsonl --trace -` prints:");
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(printed.empty());
    auto dir = test::FreshDir("runner-docs");
    Result r = RunGame("--headless --scene sandbox --seconds 2 --script " + WriteFile(dir / "swim.jsonl", script) +
                       " --trace - --data-dir " + (dir / "d").string());
    ASSERT_EQ(r.status, 0);
    // The whole output is compared, so a change to the trace's format or to the sandbox scene also
    // needs the guide's example brought up to date.
    EXPECT_EQ(r.out, printed);
}
}  // namespace
}  // namespace bf

namespace bf {
namespace {

// A player's run: the menu first, and a tap on the first mission starts the level at it.
TEST(Runner, WithoutASceneTheGameStartsInTheMenuAndAMissionTapStartsTheLevel) {
    auto dir = test::FreshDir("runner-menu-first");
    // The press comes at 0.5 s and the looks at 1.0 s, which leaves the level half a second, or 30
    // frames, to load and start.
    std::string script = WriteFile(dir / "s.jsonl",
                                   "{\"t\": 0.5, \"do\": \"press\", \"path\": \"Menu/Missions/Mission1\"}\n"
                                   "{\"t\": 1.0, \"do\": \"world\"}\n"
                                   "{\"t\": 1.0, \"do\": \"probe\", \"path\": \"Missions\", \"component\": \"TaskController\"}\n");
    Result r = RunGame("--headless --seconds 1.5 --script " + script + " --trace - --data-dir " + (dir / "d").string());
    ASSERT_EQ(r.status, 0) << r.out;
    auto runs = Events(r.out, "run");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["scene"], "menu");
    std::vector<std::string> scenes;
    for (const auto& e : Events(r.out, "scene"))
        scenes.push_back(e["name"].get<std::string>());
    // Exactly these two in this order: the menu is loaded once and the level follows it, with
    // nothing in between.
    EXPECT_EQ(scenes, (std::vector<std::string>{"menu", "volcano_island"}));
    auto worlds = Events(r.out, "world");
    ASSERT_EQ(worlds.size(), 1u);
    EXPECT_EQ(worlds[0]["scene"], "volcano_island");
    EXPECT_EQ(worlds[0]["instances"]["KoAdsManager"], "KoAdsManager") << "the menu's manager, kept";
    auto probes = Events(r.out, "probe");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_TRUE(probes[0]["activeInHierarchy"].get<bool>());
}

TEST(Runner, TheHelpNamesTheDevelopmentOption) {
    // The error output is dropped in this call, so the help has to come on standard output.
    Result r = RunGame("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--dev"), std::string::npos) << r.out;
}

// The level's development panel is there only in a development run.
TEST(Runner, TheDevelopmentPanelShowsOnlyWithDev) {
    auto dir = test::FreshDir("runner-dev");
    std::string script =
        WriteFile(dir / "s.jsonl", "{\"t\": 0.2, \"do\": \"probe\", \"path\": \"DevPanel\", \"component\": \"TestUI\"}\n");
    // The probe finds the panel in both runs, because a probe by path also reaches inactive
    // objects; only its active state may follow the option.
    for (bool dev : {false, true}) {
        Result r = RunGame(std::string("--headless --scene volcano_island --seconds 0.3") + (dev ? " --dev" : "") +
                           " --script " + script + " --trace - --data-dir " + (dir / "d").string());
        ASSERT_EQ(r.status, 0) << r.out;
        auto probes = Events(r.out, "probe");
        ASSERT_EQ(probes.size(), 1u) << r.out;
        EXPECT_EQ(probes[0]["activeInHierarchy"].get<bool>(), dev) << (dev ? "--dev" : "a player's run");
    }
}

// --edit opens a scene for editing: the fire ball fills in its frames and material, which a
// played run leaves as the scene saved them.
TEST(Runner, EditOpensTheSceneForEditingAndTheEffectsFillInTheirData) {
    auto dir = test::FreshDir("runner-edit");
    // WriteFile does not create folders, so the path of the scene has to exist first.
    std::filesystem::create_directories(dir / "assets/scenes");
    // The smallest scene that can show the difference: one frame name that is not the effect's
    // own, and no material at all. `--assets` below makes the program look for it in this folder.
    WriteFile(dir / "assets/scenes/edit_test.json", R"({"objects": [{"name": "Fire", "components": [
        {"type": "MeshRenderer", "generator": "quad"},
        {"type": "MyFireAnimation", "atlasName": "TutorialAtlas", "frameNames": ["play"]}]}]})");
    std::string script = WriteFile(dir / "s.jsonl",
                                   "{\"t\": 0.1, \"do\": \"probe\", \"path\": \"Fire\", \"component\": \"MyFireAnimation\"}\n"
                                   "{\"t\": 0.1, \"do\": \"probe\", \"path\": \"Fire\", \"component\": \"MeshRenderer\"}\n");
    EXPECT_NE(RunGame("--help").out.find("--edit"), std::string::npos);
    for (bool edit : {false, true}) {
        Result r = RunGame(std::string("--headless --scene edit_test --seconds 0.2") + (edit ? " --edit" : "") +
                           " --assets " + (dir / "assets").string() + " --script " + script + " --trace - --data-dir " +
                           (dir / "d").string());
        ASSERT_EQ(r.status, 0) << r.out;
        auto probes = Events(r.out, "probe");
        // The probes answer in the order of the script's lines, even at the same time: first the
        // animation, then the renderer.
        ASSERT_EQ(probes.size(), 2u) << r.out;
        const auto& frames = probes[0]["fields"]["frameNames"];
        const auto& material = probes[1]["fields"]["sharedMaterial"];
        if (edit) {
            // The saved "play" is replaced, not added to, or there would be seven names.
            ASSERT_EQ(frames.size(), 6u) << frames;
            EXPECT_EQ(frames[0], "fireball_0001");
            EXPECT_EQ(frames[5], "fireball_0006");
            EXPECT_EQ(material, "TutorialAtlasMaterial");
        } else {
            EXPECT_EQ(frames.dump(), R"(["play"])");
            EXPECT_TRUE(material.is_null()) << material;
        }
    }
}

// A player changes every preference in one run and finds them all in the next; a damaged line of
// the file is named once at the next start.
TEST(Runner, PreferencesChangedInOneRunAreKeptForTheNext) {
    auto dir = test::FreshDir("runner-preferences");
    // All three runs share the data and the config folder, which is how one finds what another
    // left. 120 frames are 2 s, well past the last script line at 0.8 s.
    const std::string common = "--headless --frames 120 --data-dir " + (dir / "data").string() +
                               " --config-dir " + (dir / "config").string() + " --trace - --script ";
    // Pressing a row's Key or Pad control makes the next key or gamepad line its new binding: Row7
    // waits from 0.5 s and gets K at 0.6 s, Row11 gets the left stick at 0.8 s.
    const std::string change = WriteFile(
        dir / "change.jsonl",
        R"({"t": 0.2, "do": "press", "path": "Menu/OpenPreferences"}
{"t": 0.3, "do": "call", "path": "Preferences/Panel/MusicVolume", "component": "Slider", "method": "SetValue", "arg": 0.3}
{"t": 0.3, "do": "call", "path": "Preferences/Panel/EffectsVolume", "component": "Slider", "method": "SetValue", "arg": 0.6}
{"t": 0.4, "do": "press", "path": "Preferences/Panel/Mute"}
{"t": 0.4, "do": "press", "path": "Preferences/Panel/Screen"}
{"t": 0.4, "do": "press", "path": "Preferences/Panel/FrameCap"}
{"t": 0.4, "do": "press", "path": "Preferences/Panel/Vsync"}
{"t": 0.4, "do": "press", "path": "Preferences/Panel/Underwater"}
{"t": 0.5, "do": "press", "path": "Preferences/Panel/Rows/Row7/Key"}
{"t": 0.6, "do": "key", "key": "K"}
{"t": 0.7, "do": "press", "path": "Preferences/Panel/Rows/Row11/Pad"}
{"t": 0.8, "do": "key", "gamepad": "leftstick"}
)");
    Result first = RunGame(common + change);
    ASSERT_EQ(first.status, 0) << first.out;
    // This script only opens the panel and changes nothing, so the values it shows can only come
    // from what was stored.
    const std::string look = WriteFile(dir / "look.jsonl",
                                       R"({"t": 0.2, "do": "press", "path": "Menu/OpenPreferences"}
)");
    Result second = RunGame(common + look);
    ASSERT_EQ(second.status, 0) << second.out;
    for (const char* shown : {R"("path":"Preferences/Panel/MusicValue","text":"30 %")",
                              R"("path":"Preferences/Panel/EffectsValue","text":"60 %")",
                              R"("path":"Preferences/Panel/Mute/Label","text":"Muted")",
                              R"("path":"Preferences/Panel/Screen/Label","text":"Fullscreen")",
                              R"("path":"Preferences/Panel/FrameCap/Label","text":"120 per second")",
                              R"("path":"Preferences/Panel/Vsync/Label","text":"Off")",
                              R"("path":"Preferences/Panel/Underwater/Label","text":"Off")",
                              R"("path":"Preferences/Panel/Rows/Row7/Key/Label","text":"K")",
                              R"("path":"Preferences/Panel/Rows/Row11/Pad/Label","text":"leftstick")"})
        EXPECT_NE(second.out.find(shown), std::string::npos) << shown;

    // Replaces the stored file with one damaged in two ways: "vsync" holds a text where true or
    // false belongs, and the text breaks off after "K" with both closing braces missing.
    WriteFile(dir / "config" / "preferences.json", R"({"musicVolume": 0.3, "vsync": "no", "keys": {"Jump": "K")");
    Result damaged = RunGame(common + look);
    // Damaged preferences do not stop the game; the run still ends with 0.
    ASSERT_EQ(damaged.status, 0) << damaged.out;
    // The backslashes are meant literally: the message is a string inside a JSON line, so its
    // quotes are escaped in the trace.
    EXPECT_NE(damaged.out.find(R"(preferences.json: \"vsync\" is not true or false; the default is used)"),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find(R"("path":"Preferences/Panel/Rows/Row7/Key/Label","text":"K")"), std::string::npos)
        << "the key before the cut is kept";
    EXPECT_NE(damaged.out.find(R"("path":"Preferences/Panel/MusicValue","text":"30 %")"), std::string::npos);
}

}  // namespace
}  // namespace bf
