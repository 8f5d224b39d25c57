#include "engine/naming.h"

#include "engine/partencoder.h"
#include "support/encodeharness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

using testing_support::EncodeHarness;

TEST(Naming, PartNumberHasAtLeastThreeDigits)
{
    for (const auto& [number, text] : std::vector<std::pair<std::uint32_t, std::string>>{
             {0, "000"}, {1, "001"}, {42, "042"}, {999, "999"}, {1000, "1000"}, {4294967295u, "4294967295"}})
        EXPECT_EQ(partNumberText(number), text);
}

TEST(Naming, AutomaticNamesFollowTheExtensionRule)
{
    struct Case {
        const char* input;
        const char* first;
        const char* second;
    };
    for (const auto& c : std::vector<Case>{
             {"report.txt", "/out/report.000", "/out/report.001"},
             {"a.c", "/out/a.000", "/out/a.001"},
             {"x.y.z", "/out/x.000", "/out/x.001"},
             {".ab", "/out/.000", "/out/.001"},
             {"data.tar.gz", "/out/data.tar.gz000", "/out/data.tar.gz001"},
             {"archive.html", "/out/archive.html000", "/out/archive.html001"},
             {"file.", "/out/file.000", "/out/file.001"},
             {"readme", "/out/readme000", "/out/readme001"},
             {"abc", "/out/abc000", "/out/abc001"},
             {"my file.txt", "/out/my file.000", "/out/my file.001"}}) {
        EXPECT_EQ("/out/" + applyExtensionRule(c.input, 0), c.first) << c.input;
        EXPECT_EQ("/out/" + applyExtensionRule(c.input, 1), c.second) << c.input;
    }
    EXPECT_EQ(applyExtensionRule("report.txt", 1000), "report.1000");
}

TEST(Naming, NumberingFromAChosenName)
{
    struct Case {
        const char* first;
        std::vector<const char*> following;
    };
    for (const auto& c : std::vector<Case>{
             {"/out/f.000", {"/out/f.001", "/out/f.002", "/out/f.003", "/out/f.004", "/out/f.005", "/out/f.006",
                             "/out/f.007", "/out/f.008", "/out/f.009", "/out/f.010"}},
             {"/out/f.1", {"/out/f.2", "/out/f.3"}},
             {"/out/f.099", {"/out/f.100"}},
             {"/out/data", {"/out/data001", "/out/data001002", "/out/data001002003"}},
             {"/out/f.html", {"/out/f.html001", "/out/f.html001002"}},
             // Only the file name is numbered: a dot in a directory, or a
             // directory that looks like an extension, is left alone.
             {"/old.dir/f.000", {"/old.dir/f.001", "/old.dir/f.002"}},
             {"/out/v.9/a", {"/out/v.9/a001", "/out/v.9/a001002"}},
             // Longer numbers grow the extension and keep the dot.
             {"/out/f.9", {"/out/f.10", "/out/f.11"}},
             {"/out/f.999", {"/out/f.1000", "/out/f.1000002"}},
             // An extension without leading digits reads as 0.
             {"/out/f.txt", {"/out/f.tx1", "/out/f.tx1"}}}) {
        std::string name = c.first;
        std::uint32_t partCounter = 1;
        for (const char* expected : c.following) {
            name = applyNumberingRule(name, partCounter++);
            EXPECT_EQ(name, expected) << c.first;
        }
    }
}

// One job's names, as the encode job asks for them: every box it would show
// is recorded.
struct Namer {
    Namer(EncodeHarness& h, const std::string& input)
        : files(std::make_shared<JobFiles>(nullptr, input)),
          names(&h.host, input, h.outDir, files,
                [this](const std::string& text, platform::MessageIcon) { boxes.push_back(text); })
    {
        files->addInput(input);
        fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        names.setInput(fd);
    }
    ~Namer() { ::close(fd); }
    // The next name, its claim given up as once its part is open.
    std::string next()
    {
        std::string name = previous;
        if (names.NextOutputFileName(name) != 0)
            return "(stop)";
        names.releaseClaim();
        previous = name;
        return name;
    }

    std::shared_ptr<JobFiles> files;
    std::vector<std::string> boxes;
    PartNames names;
    std::string previous;
    int fd = -1;
};

TEST(PartNames, AutomaticNamesComeFromOneRunPerJob)
{
    // r.txt gives three parts of 1 KB: its first name claims r.000 to r.002,
    // so r.dat, named meanwhile, starts at r.003; a fourth name of r.txt (an
    // input that grew) comes one by one after every run.
    EncodeHarness h;
    h.profile->SetMultiPartOutput(1);
    h.profile->SetMaxPartSize(1);
    Namer first(h, h.input("r.txt", std::string(45 * 40, 'x')));
    Namer second(h, h.input("r.dat", "y"));
    ASSERT_EQ(PartNames::expectedParts(45 * 40, PartEncoder::beginLine(0644, "r.txt").size(), true, 1), 3u);
    EXPECT_EQ(first.next(), h.out("r.000"));
    EXPECT_EQ(second.next(), h.out("r.003"));
    EXPECT_EQ(first.next(), h.out("r.001"));
    EXPECT_EQ(first.next(), h.out("r.002"));
    EXPECT_EQ(first.next(), h.out("r.004"));
    EXPECT_EQ(first.names.partCount(), 4u);
    EXPECT_TRUE(first.boxes.empty());
    EXPECT_TRUE(h.host.overwriteQuestions().empty());
}

TEST(PartNames, AChosenNameIsClaimedUntilItsPartIsOpen)
{
    EncodeHarness h;
    h.profile->SetOutputFileName(0);
    Namer namer(h, h.input("a.txt", "a"));
    h.host.queueOutputNameAnswer({1, h.out("a.uue"), false, {}});
    std::string name;
    ASSERT_EQ(namer.names.NextOutputFileName(name), 0);
    EXPECT_EQ(name, h.out("a.uue"));
    JobFiles other(nullptr, "other");
    EXPECT_FALSE(other.claimOutput(name)) << "no other job takes the name while it is being chosen";
    namer.names.releaseClaim();
    EXPECT_TRUE(other.claimOutput(name));

    // Its own input is refused with a box, and the dialog comes again;
    // Cancel there stops the job, and the name given in stays as it was.
    h.host.queueOutputNameAnswer({1, h.input("a.txt", "a"), false, {}});
    h.host.queueOutputNameAnswer({2, "", false, {}});
    EXPECT_EQ(namer.names.NextOutputFileName(name), 1);
    EXPECT_EQ(name, h.out("a.uue"));
    EXPECT_EQ(namer.boxes.size(), 1u);
    EXPECT_EQ(h.host.outputNameQuestions().size(), 3u);
    EXPECT_EQ(namer.names.partCount(), 2u);
}

} // namespace
