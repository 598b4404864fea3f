// The job: which paths run as job files, open as descriptions or import; the job file's orders, rectangles and
// settings; archive mounts; the auxiliary object; the import's refusals and its description.
#include "desktop/optimiser/optimiser_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/optimiser/job_file.h"
#include "desktop/optimiser/testing/item_table_importer.h"
#include "desktop/optimiser/tests/optimiser_test_support.h"
#include "foundation/archive_binding.h"
#include "platform/kernel/debug.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using optimiser_testing::RecordingBuild;
using optimiser_testing::Street;
using platform::testing::TempFolder;
using platform::testing::WriteFileBytes;

// A job whose map-set opener records what it was asked to open (and opens nothing).
struct RecordedJob {
  // The opener captures `this`, so a RecordedJob has to stay where it was built; a moved one would
  // leave the job appending to the old object's list. The empty handle it returns is why
  // RunJobFile gives null throughout these tests, even when the right path was opened.
  RecordedJob() : job(OptimiserJobFactory()) {
    job->SetMapSetOpener([this](const std::string& path, const EngineHandle&) {
      opened.push_back(path);
      return MapSetHandle();
    });
  }
  std::unique_ptr<OptimiserJob> job;
  std::vector<std::string> opened;
};

// A failed write is reported but does not stop the test, and the path comes back either way.
// Several tests write the same name again in a loop and rely on the new text replacing the old.
std::string Write(const TempFolder& folder, const std::string& name, const std::string& text) {
  const std::string path = folder.Path() + "/" + name;
  EXPECT_TRUE(WriteFileBytes(path, text));
  return path;
}

// RunJobFile returns null in every case here, so the list of opened paths is what tells the cases
// apart.
TEST(OptimiserJobFile, ChoosesWhatToDoByTheExtension) {
  TempFolder folder("optimiser_job");
  // With an empty folder path the names below would become "/net.rd" and the like, at the root of
  // the file system, so the test stops before it writes anything.
  ASSERT_FALSE(folder.Path().empty());
  const std::string description = Write(folder, "net.rd", "[General]\nVxa=0\n");
  // The three spellings hold the same text, so the test also works on a file system that ignores
  // case, where they are one file.
  Write(folder, "net.RD", "[General]\nVxa=0\n");
  Write(folder, "net.Rd", "[General]\nVxa=0\n");
  // A job file opens its document for the direction export, which tells that it ran as a job file.
  const std::string job_text = "[Data]\nDocument=" + description + "\n[Orders]\n1=DirectionsExport\n";
  Write(folder, "data.SWJOB", job_text);
  // The text is a complete job. If a path without an extension were run as a job file, the
  // description would be opened and the empty list expected below would not hold.
  Write(folder, "nodot", job_text);
  std::filesystem::create_directory(folder.Path() + "/dir.swjob");
  Write(folder, "dir.swjob/plain", job_text);
  struct Case {
    std::string path;
    std::string opened;  // empty: nothing opened
  };
  const Case cases[] = {
      {folder.Path() + "/data.SWJOB", description},
      {folder.Path() + "/net.RD", folder.Path() + "/net.RD"},
      // Passes the job's test; the map-set opener takes only "rd" and "RD" and refuses it.
      {folder.Path() + "/net.Rd", folder.Path() + "/net.Rd"},
      {folder.Path() + "/nodot", ""},
      {folder.Path() + "/dir.swjob/plain", ""},  // a '.' in a folder is no extension
      {folder.Path() + "/net.foreign", ""},      // no importer takes it
  };
  for (const Case& c : cases) {
    RecordedJob recorded;
    EXPECT_EQ(recorded.job->RunJobFile(c.path), nullptr) << c.path;
    if (c.opened.empty()) {
      EXPECT_TRUE(recorded.opened.empty()) << c.path;
    } else {
      // Comparing the whole list also checks that the path was opened exactly once.
      EXPECT_EQ(recorded.opened, std::vector<std::string>{c.opened}) << c.path;
    }
  }
}

// Each failing row takes one thing away from the complete job or spoils it, and must end before
// the opener is called. The order name is in lower case here and in mixed case in the test above,
// so both spellings have to be accepted.
TEST(OptimiserJobFile, NeedsADocumentAndAnOrder) {
  TempFolder folder("optimiser_job");
  const std::string description = Write(folder, "net.rd", "[General]\nVxa=0\n");
  struct Case {
    const char* what;
    std::string text;
    bool opens;
  };
  const Case cases[] = {
      {"complete", "[Data]\nDocument=" + description + "\n[Orders]\n1=directionsexport\n", true},
      {"empty order", "[Data]\nDocument=" + description + "\n[Orders]\n1=\n", false},
      {"no document", "[Orders]\n1=directionsexport\n", false},
      {"unknown order", "[Data]\nDocument=" + description + "\n[Orders]\n1=export\n", false},
      {"export of a foreign document", "[Data]\nDocument=" + folder.Path() + "/x.net\n[Orders]\n1=directionsexport\n",
       false},
      {"clip without output", "[Data]\nDocument=" + description + "\n[Orders]\n1=Clip\n", false},
  };
  for (const Case& c : cases) {
    RecordedJob recorded;
    const std::string job = Write(folder, "data.swjob", c.text);
    EXPECT_EQ(recorded.job->RunJobFile(job), nullptr) << c.what;
    EXPECT_EQ(recorded.opened.size(), c.opens ? 1u : 0u) << c.what;
  }
}

// Sections are read from Rectangle1 upwards and reading ends at the first one that is missing or
// lacks a value. Rectangle1 followed by Rectangle3 therefore gives one rectangle, and Rectangle2
// alone gives none.
TEST(OptimiserJobFile, ReadsRectanglesUpToTheFirstIncompleteOne) {
  TempFolder folder("optimiser_job");
  struct Case {
    const char* what;
    const char* text;
    size_t count;
  };
  const Case cases[] = {
      {"two", "[Rectangle1]\nx1=8\ny1=49\nx2=8.5\ny2=49.25\n[Rectangle2]\nx1=1\ny1=2\nx2=3\ny2=4\n", 2},
      {"no y2", "[Rectangle1]\nx1=8\ny1=49\nx2=8.5\n", 0},
      {"empty y2", "[Rectangle1]\nx1=8\ny1=49\nx2=8.5\ny2=\n", 0},
      {"second without first", "[Rectangle2]\nx1=1\ny1=2\nx2=3\ny2=4\n", 0},
      {"third after a gap", "[Rectangle1]\nx1=1\ny1=2\nx2=3\ny2=4\n[Rectangle3]\nx1=1\ny1=2\nx2=3\ny2=4\n", 1},
  };
  for (const Case& c : cases) {
    const std::vector<DegreeRect> rectangles = ReadJobRectangles(Write(folder, "r.swjob", c.text));
    EXPECT_EQ(rectangles.size(), c.count) << c.what;
  }
  const auto rectangles = ReadJobRectangles(Write(folder, "r.swjob", cases[0].text));
  ASSERT_EQ(rectangles.size(), 2u);
  EXPECT_FLOAT_EQ(rectangles[0].x2, 8.5f);
  EXPECT_FLOAT_EQ(rectangles[0].y2, 49.25f);
}

TEST(OptimiserJobFile, ReadsSettingsWithTheJobFilesDefaults) {
  TempFolder folder("optimiser_job");
  RecordedJob recorded;
  // This job names neither a document nor an order, so there is nothing to run, yet its settings
  // must have been read by the time RunJobFile returns.
  recorded.job->RunJobFile(Write(folder, "a.swjob", "[Data]\n"));
  const OptimiserSettings& defaults = recorded.job->GetSettings();
  EXPECT_EQ(defaults.concatenation_criterion, 3);
  EXPECT_EQ(defaults.optimisation_on, 1);
  EXPECT_EQ(defaults.optimisation_size_kb, 128);
  EXPECT_EQ(defaults.page_size, 8192);
  EXPECT_EQ(defaults.minimum_crossings, 128);
  EXPECT_FALSE(defaults.suppress_messages);
  EXPECT_FALSE(defaults.separated_data);

  // The same job runs a second file, so the defaults are checked before this point: `defaults` may
  // refer to the very settings this run changes. The keys mix upper and lower case, and 5 for
  // "Separated data" must count as true.
  recorded.job->RunJobFile(Write(folder, "b.swjob",
                                 "[Settings]\nPagesize=65536\nSeparated data=5\nsuppress MESSAGES=1\nOptsize=0\n"
                                 "FsrMan=fsr\n[Data]\nDocument=x.net\n[Orders]\n1=import\n"));
  const OptimiserSettings& read = recorded.job->GetSettings();
  EXPECT_EQ(read.page_size, 0);  // only the low 16 bits are kept
  EXPECT_TRUE(read.separated_data);
  EXPECT_TRUE(read.suppress_messages);
  // An explicit 0 has to survive; it must not be taken for a missing value and replaced by the
  // default of 128.
  EXPECT_EQ(read.optimisation_size_kb, 0);
  EXPECT_EQ(read.fsr_manager, "fsr");
}

TEST(OptimiserJobFile, MountsTheArchivesOfADescriptionUnlessVxaIsZero) {
  // The binding has to be loaded first, since both the mounting and the IsMounted check at the end
  // go through it.
  ASSERT_TRUE(ArchiveDllBinding::Load());
  TempFolder folder("optimiser_job");
  Write(folder, "kwa.vxa", "not an archive");
  struct Case {
    const char* text;
    bool mounts;
  };
  // A description that does not mention Vxa counts as one that wants its archives mounted; only
  // the explicit 0 turns this off.
  for (const Case c : {Case{"[General]\nVxa=0\n", false}, Case{"[General]\nMaps=1\n", true}}) {
    RecordedJob recorded;
    recorded.job->RunJobFile(Write(folder, "net.rd", c.text));
    // The mount point is the description's folder even though kwa.vxa cannot be mounted, and the
    // description is still opened afterwards.
    EXPECT_EQ(recorded.job->ArchiveMountPoint(), c.mounts ? folder.Path() : std::string()) << c.text;
    EXPECT_EQ(recorded.opened.size(), 1u);
  }
  // The file is no archive: the failed mount is forgotten, so a good archive put there later mounts.
  EXPECT_FALSE(ArchiveDllBinding::Get()->IsMounted(folder.Path() + "\\kwa.vxa"));
}

// Counts its living instances in an int owned by the test, which must outlive every instance and
// clone. Clone passes that int to the counting constructor; the implicit copy constructor would
// skip the increment while the destructor still decremented.
class CountedAux final : public AuxObject {
 public:
  explicit CountedAux(int& alive) : m_alive(alive) { ++m_alive; }
  ~CountedAux() override { --m_alive; }
  std::unique_ptr<AuxObject> Clone() const override { return std::make_unique<CountedAux>(m_alive); }
  EngineHandle Engine() const override { return {}; }

 private:
  int& m_alive;
};

TEST(OptimiserJob, KeepsACloneOfTheAuxiliaryObject) {
  int alive = 0;
  auto job = OptimiserJobFactory();
  job->SetAuxObject(std::make_unique<CountedAux>(alive));
  // The count goes from 1 for the given object to 2 with its clone, and back to 1 once the given
  // object is destroyed.
  EXPECT_EQ(alive, 1);  // the given object is deleted, its clone kept
  EXPECT_NE(job->GetAuxObject(), nullptr);
  job->SetAuxObject(nullptr);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(job->GetAuxObject(), nullptr);
}

TEST(OptimiserJob, ImportsForeignDocumentsOnlyThroughARegisteredImporter) {
  TempFolder folder("optimiser_job");
  const std::string document = folder.Path() + "/town.net";
  const std::string job_file =
      Write(folder, "data.swjob", "[Data]\nDocument=" + document + "\n[Orders]\n1=IMPORT\n[Settings]\nOptsize=0\n");
  // The document is passed once directly and once through a job file with an import order; both
  // ways must give the same result. The document itself is never created, as this importer brings
  // its own items.
  for (const std::string& path : {document, job_file}) {
    RecordedJob unregistered;
    EXPECT_EQ(unregistered.job->RunJobFile(path), nullptr);
    EXPECT_TRUE(unregistered.opened.empty());

    // The importer registers ".NET" and the document ends in ".net", so the extension has to match
    // regardless of case. The registration is declared after the importer and so ends before the
    // importer is destroyed.
    ItemTableImporter importer(".NET", "Test network", {Street(1, 1070), Street(2, 1070)});
    ScopedImporterRegistration registration(importer);
    RecordedJob registered;
    size_t links = 0;
    registered.job->SetNetworkBuildFactory([&links](const std::string&, uint32_t, int, CoordinateFiles&) {
      auto made = std::make_unique<RecordingBuild>();
      made->link_counter = &links;
      return std::unique_ptr<NetworkBuild>(std::move(made));
    });
    EXPECT_EQ(registered.job->RunJobFile(path), nullptr);  // the opener of this test opens nothing
    EXPECT_EQ(importer.OpenedDocuments(), std::vector<std::string>{document}) << path;
    EXPECT_EQ(links, 2u);
    EXPECT_EQ(registered.opened, std::vector<std::string>{folder.Path() + "/town.rd"}) << path;
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/town.rd"));
    // Without this, the exists check of the second round could pass on the file left by the first.
    std::filesystem::remove(folder.Path() + "/town.rd");
  }
  EXPECT_EQ(NetworkImporter::First(), nullptr);  // the registration ended with its scope
}

TEST(OptimiserJob, ImportRefusesPageSizesTheBuildCannotOrder) {
  TempFolder folder("optimiser_job");
  ItemTableImporter importer(".net", "Test network", {Street(1, 1070)});
  for (const uint32_t page_size : {0u, 60u, 8190u, 65536u}) {
    auto job = OptimiserJobFactory();
    EXPECT_FALSE(job->Import(folder.Path() + "/a.net", importer, page_size, 3)) << page_size;
    EXPECT_EQ(job->Messages().Count(OptimiserMessage::kInvalidPageSize), 1u);
  }
  // The page size is checked before the importer is asked to open the document, so a refused
  // import never touches its source.
  EXPECT_TRUE(importer.OpenedDocuments().empty());
}

// Every failing import leaves the earlier description as it was and no scratch file or staging folder beside it.
TEST(OptimiserJob, FailedImportsLeaveTheEarlierSetAndNothingElse) {
  // A 0 in `cancel_after_polls` and a -1 in `fail_complete_level` leave that kind of failure out,
  // so each row fails for one reason only.
  struct Case {
    const char* what;
    std::vector<SourceItem> items;
    int cancel_after_polls;
    int fail_complete_level;
  };
  std::vector<SourceItem> many;
  for (int32_t id = 1; id <= 1000; ++id) many.push_back(Street(id, 1070));
  const Case cases[] = {
      {"type without class", {Street(1, 1070), Street(2, 1055)}, 0, -1},
      {"cancel", many, 3, -1},
      {"failed level", {Street(1, 1070), Street(2, 1070)}, 0, 0},
  };
  for (const Case& c : cases) {
    TempFolder folder("optimiser_job");
    Write(folder, "a.rd", "[General]\nMaps=1\n");  // the earlier set stays until a new one replaces it
    ItemTableImporter importer(".net", "Test network", c.items);
    RecordingProgress progress;
    progress.cancel_after_polls = c.cancel_after_polls;
    auto job = OptimiserJobFactory(&progress);
    job->SetNetworkBuildFactory([&c](const std::string&, uint32_t, int, CoordinateFiles&) {
      auto build = std::make_unique<RecordingBuild>();
      build->fail_complete_level = c.fail_complete_level;
      return std::unique_ptr<NetworkBuild>(std::move(build));
    });
    EXPECT_FALSE(job->Import(folder.Path() + "/a.net", importer, 8192, 3)) << c.what;
    // The document a.net was never created, so a.rd is the only name that may remain.
    EXPECT_EQ(platform::testing::SortedFileNames(folder.Path()), std::vector<std::string>{"a.rd"}) << c.what;
    EXPECT_EQ(platform::testing::ReadFileBytes(folder.Path() + "/a.rd"), "[General]\nMaps=1\n") << c.what;
    EXPECT_EQ(progress.step_text, "Test network");
  }
}

}  // namespace

// A clip's level files take its source's names: an output in the source's folder, however it is spelt, is refused
// before anything is read or written; an output elsewhere is not.
TEST(OptimiserJob, RefusesAClipIntoItsSourcesFolder) {
  TempFolder folder("optimiser_job");
  std::filesystem::create_directory(folder.Path() + "/kwa");
  std::filesystem::create_directory(folder.Path() + "/out");
  const struct {
    const char* output;
    bool refused;
  } cases[] = {
      {"/kwa/mapa.net", true},
      {"/kwa/other.net", true},
      {"/kwa/../kwa/clip", true},
      {"/KWA/clip.net", true},
      {"/out/mapa.net", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string job = Write(folder, "clip.swjob",
                                  "[Data]\nDocument=" + folder.Path() + "/kwa/mapa.rd\n[Orders]\n1=clip\n[Output]\n"
                                  "Document=" + folder.Path() + c.output + "\n[Rectangle1]\nx1=0\ny1=0\nx2=1\ny2=1\n");
    auto job_runner = OptimiserJobFactory(nullptr);
    bool opened = false;
    job_runner->SetMapSetOpener([&opened](const std::string&, const EngineHandle&) {
      opened = true;
      return MapSetHandle();
    });
    EXPECT_FALSE(job_runner->RunJobFile(job));
    EXPECT_EQ(job_runner->Messages().Count(OptimiserMessage::kClipOverSource), c.refused ? 1u : 0u);
    EXPECT_EQ(opened, !c.refused);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path() + "/kwa"));
  }
}
