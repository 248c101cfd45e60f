/*
 * Pins down the host's file names, typed values, documents and list of open documents through
 * their public calls. A Filename is split and joined by text alone, and a GeData carries it in and
 * out of a document's parameters, where the location can be reached by id as well as by its own
 * setters. Plug-in strings are stored apart from those parameters, under the plug-in's id. The
 * last test works on the list shared by the whole process, where the order of insertions and kills
 * decides which document is active.
 */
#include "base_document.h"

#include <gtest/gtest.h>

#include "document_list.h"
#include "host_utf8.h"

using cinema::BaseDocument;
using cinema::Filename;
using cinema::GeData;
using cinema::GeDataType;
using cinema::String;

namespace {

Filename file(const char* path) { return Filename(String(path)); }
std::string text(const Filename& name) { return cinema::utf8Of(name.GetString()); }

}  // namespace

TEST(Filename, SuffixIsTheTextAfterTheLastDotOfTheLastPart) {
  struct Case {
    const char* path;
    const char* suffix;
  };
  // Only a dot in the last part counts: "/projects/v1.2/scene" has its dot in a folder, so the
  // suffix is empty. "scene." ends at its dot and gives an empty suffix too. The letters keep
  // their case.
  for (const Case& c : std::vector<Case>{{"scene.c4d", "c4d"},
                                         {"/projects/Scene.C4D", "C4D"},
                                         {"archive.tar.gz", "gz"},
                                         {"/projects/v1.2/scene", ""},
                                         {"scene.", ""},
                                         {"Untitled", ""},
                                         {"", ""}}) {
    EXPECT_EQ(cinema::utf8Of(file(c.path).GetSuffix()), c.suffix) << c.path;
  }
  // The comparison ignores case but needs the whole suffix, so "c4dx" does not pass for "c4d", and
  // a folder's suffix does not count.
  EXPECT_TRUE(file("/projects/Scene.C4D").CheckSuffix(String("c4d")));
  EXPECT_FALSE(file("/projects/scene.c4dx").CheckSuffix(String("c4d")));
  EXPECT_FALSE(file("/projects.c4d/scene").CheckSuffix(String("c4d")));
}

TEST(Filename, JoiningPutsExactlyOneSeparatorBetweenTheParts) {
  struct Case {
    const char* folder;
    const char* child;
    const char* joined;
  };
  // A separator on both sides collapses to one, and one is added when neither side has it. An
  // empty part adds none: "" + "scene.c4d" stays relative instead of becoming "/scene.c4d".
  for (const Case& c : std::vector<Case>{{"/projects", "scene.c4d", "/projects/scene.c4d"},
                                         {"/projects/", "/scene.c4d", "/projects/scene.c4d"},
                                         {"/", "scene.c4d", "/scene.c4d"},
                                         {"", "scene.c4d", "scene.c4d"},
                                         {"/projects", "", "/projects"}}) {
    EXPECT_EQ(text(file(c.folder) + file(c.child)), c.joined) << c.folder << " + " << c.child;
  }
}

TEST(GeData, HoldsOneTypedValueAndReadsAsEmptyForAnyOtherType) {
  const GeData nothing;
  const GeData number(int32_t(42));
  const GeData real(2.5);
  const GeData words(String("text"));
  const GeData path(file("/a/b"));
  EXPECT_EQ(nothing.GetType(), GeDataType::Nil);
  EXPECT_EQ(number.GetType(), GeDataType::Int32);
  EXPECT_EQ(real.GetType(), GeDataType::Float);
  EXPECT_EQ(words.GetType(), GeDataType::String);
  EXPECT_EQ(path.GetType(), GeDataType::Filename);

  EXPECT_EQ(number.GetInt32(), 42);
  EXPECT_EQ(real.GetFloat(), 2.5);
  EXPECT_EQ(words.GetString(), String("text"));
  EXPECT_EQ(path.GetFilename(), file("/a/b"));

  // Reading as another type converts nothing, not even between a path and a string; the caller
  // gets that type's empty value.
  EXPECT_EQ(words.GetInt32(), 0);
  EXPECT_EQ(number.GetString(), String());
  EXPECT_EQ(words.GetFilename(), Filename());
  EXPECT_EQ(path.GetString(), String());
}

TEST(BaseDocument, ANewDocumentIsUnsavedAndItsLocationIsReadByParameterId) {
  BaseDocument document(file("Untitled 3"));
  // Starts as an Int32 so that the Filename type seen below proves GetParameter replaced the type
  // too, even though the folder it returns is empty.
  GeData folder(int32_t(7));
  GeData name;
  ASSERT_TRUE(document.GetParameter(cinema::DOCUMENT_PATH, folder));
  ASSERT_TRUE(document.GetParameter(cinema::DOCUMENT_FILENAME, name));
  EXPECT_EQ(folder.GetType(), GeDataType::Filename);
  EXPECT_FALSE(folder.GetFilename().IsPopulated());
  EXPECT_EQ(text(name.GetFilename()), "Untitled 3");
  EXPECT_FALSE(name.GetFilename().CheckSuffix(String("c4d")));
  EXPECT_FALSE(document.GetChanged());

  document.SetDocumentPath(file("/projects/car"));
  document.SetDocumentName(file("car.c4d"));
  // The bare numbers fix the ids' values: what the setters stored must come back under 1012 for
  // the folder and 1013 for the name.
  ASSERT_TRUE(document.GetParameter(1012, folder));
  ASSERT_TRUE(document.GetParameter(1013, name));
  EXPECT_EQ(text(folder.GetFilename() + name.GetFilename()), "/projects/car/car.c4d");
}

TEST(BaseDocument, ParametersKeepTheirTypeAndTheLocationStaysAFileName) {
  BaseDocument document;
  GeData value(int32_t(99));
  // An id that was never set returns false and leaves the caller's value alone, so a default put
  // there beforehand survives.
  EXPECT_FALSE(document.GetParameter(4242, value));
  EXPECT_EQ(value.GetInt32(), 99);  // untouched

  EXPECT_TRUE(document.SetParameter(4242, GeData(30.0)));
  ASSERT_TRUE(document.GetParameter(4242, value));
  EXPECT_EQ(value, GeData(30.0));

  // The two location ids accept a Filename and nothing else. The refused Int32 must not disturb
  // the name, which still reads as the default "Untitled" below.
  EXPECT_FALSE(document.SetParameter(cinema::DOCUMENT_PATH, GeData(String("/projects"))));
  EXPECT_FALSE(document.SetParameter(cinema::DOCUMENT_FILENAME, GeData(int32_t(1))));
  EXPECT_TRUE(document.SetParameter(cinema::DOCUMENT_PATH, GeData(file("/projects"))));
  EXPECT_EQ(text(document.GetDocumentPath()), "/projects");
  EXPECT_EQ(text(document.GetDocumentName()), "Untitled");
}

TEST(BaseDocument, PluginDataIsKeptPerPluginIdAndReplacedWhenWrittenAgain) {
  BaseDocument document;
  EXPECT_FALSE(document.GetPluginData(1055557).has_value());
  document.SetPluginData(1055557, String("car.c4d[0F8F]"));
  document.SetPluginData(1056564, String("other"));
  // Read after the second plug-in has written, so a single slot shared by the ids would fail here.
  EXPECT_EQ(document.GetPluginData(1055557), String("car.c4d[0F8F]"));
  document.SetPluginData(1055557, String("car.c4d[A1B2]"));
  EXPECT_EQ(document.GetPluginData(1055557), String("car.c4d[A1B2]"));
  EXPECT_EQ(document.GetPluginData(1056564), String("other"));
  EXPECT_EQ(document.GetPluginData(1), std::nullopt);
}

TEST(BaseDocument, EveryDocumentHasItsOwnSerial) {
  BaseDocument first;
  BaseDocument second;
  // Both documents are alive at this point, so their serials must tell coexisting documents apart.
  EXPECT_NE(first.GetSerial(), second.GetSerial());
  EXPECT_NE(first.GetSerial(), 0u);
}

class DocumentList : public testing::Test {
 protected:
  // The list outlives each test. Without clearing it first, documents left by other code would
  // break the expectation that nothing is active at the start.
  void SetUp() override { cinema::documentList().clear(); }
  void TearDown() override { cinema::documentList().clear(); }
};

TEST_F(DocumentList, TheFirstOpenDocumentIsActiveAndKillingTheActiveOneActivatesTheFirstLeft) {
  EXPECT_EQ(cinema::GetActiveDocument(), nullptr);
  // The list takes ownership through the unique_ptr; the raw pointer returned serves to name the
  // document until it is killed or the list is cleared. Later insertions do not take the active
  // place from the first.
  BaseDocument* first = cinema::InsertBaseDocument(std::make_unique<BaseDocument>(file("first")));
  BaseDocument* second = cinema::InsertBaseDocument(std::make_unique<BaseDocument>(file("second")));
  BaseDocument* third = cinema::InsertBaseDocument(std::make_unique<BaseDocument>(file("third")));
  // A null document is refused and adds no entry: the list below still holds three.
  EXPECT_EQ(cinema::InsertBaseDocument(nullptr), nullptr);
  EXPECT_EQ(cinema::GetActiveDocument(), first);
  EXPECT_EQ(cinema::documentList().documents(), (std::vector<BaseDocument*>{first, second, third}));

  cinema::SetActiveDocument(third);
  EXPECT_EQ(cinema::GetActiveDocument(), third);
  // Killing an inactive document leaves the active one in place. Killing the active third then
  // falls back to the first in the list, which is second by now.
  cinema::KillDocument(first);
  EXPECT_EQ(cinema::GetActiveDocument(), third);
  cinema::KillDocument(third);
  EXPECT_EQ(cinema::GetActiveDocument(), second);

  // This one lives on the stack, so the list must recognise by address that it is not its own and
  // not destroy it.
  BaseDocument stranger;
  cinema::KillDocument(&stranger);  // not the host's: ignored
  EXPECT_EQ(cinema::documentList().documents(), std::vector<BaseDocument*>{second});
  cinema::documentList().clear();
  EXPECT_EQ(cinema::GetActiveDocument(), nullptr);
  EXPECT_TRUE(cinema::documentList().documents().empty());
}
