// The sync problem dialog against the host stand-in: its layout, the rows an opening adds for the
// active document, what each cell draws, the selection, and rows whose element is gone.
#include "ui/sync_problem_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "document_list.h"
#include "ge_resource.h"
#include "host_bitmap.h"
#include "host_utf8.h"
#include "temp_dir.h"

// Readable failures. Internal linkage: other test files may print these types their own way.
namespace cinema {

// GoogleTest finds these printers by argument-dependent lookup, which is why they sit in the
// namespace of the types they print.
static void PrintTo(const String& text, std::ostream* out) { *out << '"' << utf8Of(text) << '"'; }

static void PrintTo(const DrawCall& call, std::ostream* out) {
  // Indexed by the numeric value of the kind, so the names must stay in the order of the
  // enumeration. A kind added there needs its name here, or the lookup reads past the end.
  static const char* const kinds[] = {"OffScreen", "Clip", "Pen", "FillRect", "FillEllipse",
                                      "TextColors", "Text", "Bitmap", "Background"};
  // A colour is either an id or a vector. The id is tried first, so the vector read after it
  // cannot meet the wrong alternative.
  auto color = [out](const DrawColor& c) {
    if (const int32_t* id = std::get_if<int32_t>(&c)) {
      *out << *id;
      return;
    }
    const Vec3& v = std::get<Vec3>(c);
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  };
  *out << kinds[static_cast<int>(call.kind)] << " {";
  for (const int32_t number : call.numbers) *out << " " << number;
  *out << " } ";
  color(call.color);
  *out << "/";
  color(call.background);
  *out << " \"" << call.text << "\" " << call.bitmapWidth << "x" << call.bitmapHeight;
}

}  // namespace cinema

using namespace Zv;
using cinema::DrawCall;
using K = cinema::DrawCall::Kind;

namespace {

// The icons get sides of their own, so a blit tells which one was drawn.
constexpr int32_t materialIconSide = 4, meshIconSide = 5, cameraIconSide = 6, lightIconSide = 7;

// Cells lie side by side from x = 0 (widths 65, 65, 240, 240, 240), rows 20 high from y = 0.
constexpr int32_t typeLeft = 65, elementLeft = 130, parameterLeft = 370, problemLeft = 610;

// Colour of the dot for state 2, the state of the rows that an opening adds by itself.
const cinema::Vec3 red{227 / 255.0, 91 / 255.0, 91 / 255.0};

// Returns nothing because the fatal assertions need a void function. A failure ends this helper
// but not the caller's setup.
void writeImage(const zv::test::TempDir& folder, const std::string& name, int32_t side) {
  cinema::HostBitmap image;
  ASSERT_TRUE(image.allocate(side, side));
  ASSERT_TRUE(image.savePng(cinema::Filename(cinema::String(folder / name))));
}

// Returns a value, so it can only use the non-fatal check.
std::shared_ptr<const cinema::HostBitmap> preview(int32_t side) {
  auto image = std::make_shared<cinema::HostBitmap>();
  EXPECT_TRUE(image->allocate(side, side));
  return image;
}

// Builds a complete expected call. Comparison covers all fields, so the colours a text call does
// not use are set to id 0, just as the recording holds them.
DrawCall text(int32_t x, int32_t y, int32_t flags, const std::string& content) {
  return {K::Text, {x, y, flags}, int32_t{0}, int32_t{0}, content};
}

DrawCall textColors(int32_t foreground) { return {K::TextColors, {}, foreground, int32_t{999}}; }

// The target is 16 by 16 whatever the source size. The side appears as the source extent and as
// the bitmap's own size, and that is what identifies the picture.
DrawCall blit(int32_t x, int32_t y, int32_t side) {
  return {K::Bitmap, {x, y, 16, 16, 0, 0, side, side, cinema::blitNormalScale}, int32_t{0}, int32_t{0}, {}, side, side};
}

// Gives each test a temporary resource folder with the four icons and an empty document list.
// Icons and documents are global state, so they are cleared before and after each test.
class SyncProblemDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cinema::documentList().clear();
    writeImage(resources, "SEI_material.png", materialIconSide);
    writeImage(resources, "SEI_mesh.png", meshIconSide);
    writeImage(resources, "SEI_camera.png", cameraIconSide);
    writeImage(resources, "SEI_light.png", lightIconSide);
    // The folder must be filled and set before the icons are loaded, because loading looks for the
    // files in it.
    cinema::setPluginResourceFolder(cinema::Filename(cinema::String(resources.str())));
    loadSyncProblemIcons();
  }
  void TearDown() override {
    freeSyncProblemIcons();
    cinema::setPluginResourceFolder(cinema::Filename());
    cinema::documentList().clear();
  }

  // An open, active document with these top-level objects.
  cinema::BaseDocument& activeDocument(const std::vector<std::string>& names) {
    cinema::BaseDocument* document = cinema::InsertBaseDocument(std::make_unique<cinema::BaseDocument>());
    for (const std::string& name : names) {
      document->insertObject(std::make_unique<cinema::HostObject>(cinema::objectPolygon, cinema::String(name)));
    }
    // Activated after the objects are in place; a dialog lists the active document's objects when
    // it opens, so this has to be called before the opening.
    cinema::SetActiveDocument(document);
    return *document;
  }

  static cinema::TreeViewCustomGui& tree(SyncExcptionDialog& dialog) {
    cinema::TreeViewCustomGui* tree = dialog.treeView(syncProblemTreeId);
    EXPECT_NE(tree, nullptr);
    return *tree;
  }

  // Hands back a copy of the calls, so a result stays valid when the tree is refreshed later. A
  // missing cell is reported and gives an empty list.
  static std::vector<DrawCall> cell(SyncExcptionDialog& dialog, int32_t row, int32_t column) {
    const cinema::DrawSurface* cell = tree(dialog).cell(row, column);
    if (!cell) ADD_FAILURE() << "no cell " << row << ", " << column;
    return cell ? cell->drawCalls() : std::vector<DrawCall>{};
  }

  // The first call of `kind` a cell drew; an empty call of that kind when there is none.
  static DrawCall first(SyncExcptionDialog& dialog, int32_t row, int32_t column, K kind) {
    for (const DrawCall& call : cell(dialog, row, column)) {
      if (call.kind == kind) return call;
    }
    return {kind};
  }

  // Changes made behind an open tree, such as a removed object or reloaded icons, show up in its
  // cells only after this.
  static void refresh(SyncExcptionDialog& dialog) { tree(dialog).Refresh(); }

  // Destroyed after the teardown has reset the resource folder, so the global setting does not
  // point at a deleted folder.
  zv::test::TempDir resources;
};

TEST_F(SyncProblemDialogTest, LaysOutATreeViewOfFiveUserDrawnColumns) {
  SyncExcptionDialog dialog;
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));

  const cinema::Gadget* gadget = dialog.gadget(syncProblemTreeId);
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(gadget->kind, cinema::GadgetKind::CustomGui);
  EXPECT_EQ(gadget->customGuiId, 1000475);
  EXPECT_EQ(gadget->flags, cinema::layoutScaleFitH);
  EXPECT_EQ(gadget->minWidth, 1200);
  EXPECT_EQ(gadget->minHeight, 220);
  EXPECT_EQ(gadget->title, cinema::String());
  // Containers are compared whole, so an additional or missing setting fails just like a wrong
  // value.
  const cinema::BaseContainer settings = {{cinema::fourCc("brdr"), cinema::GeData(int32_t{3})},
                                          {cinema::fourCc("tvhh"), cinema::GeData(int32_t{1})},
                                          {cinema::fourCc("tvhl"), cinema::GeData(int32_t{1})},
                                          {cinema::fourCc("tvab"), cinema::GeData(int32_t{1})},
                                          {cinema::fourCc("rsiz"), cinema::GeData(int32_t{1})}};
  EXPECT_EQ(gadget->settings, settings);

  EXPECT_EQ(tree(dialog).columns(), 5);
  const std::vector<std::string> headers = {"state", "type", "element", "parameter", "problem"};
  // Column ids need not start at 0, so the expected lists are indexed by the distance from the
  // first column.
  for (int32_t column = columnState; column <= columnProblem; ++column) {
    EXPECT_EQ(tree(dialog).headerText(column), cinema::String(headers[column - columnState])) << column;
  }
  SyncExcptionTreeViewFunctions& functions = syncProblemTreeFunctions();
  const std::vector<int32_t> widths = {65, 65, 240, 240, 240};
  for (int32_t column = columnState; column <= columnProblem; ++column) {
    // Width and height depend on the column alone, which is why null arguments will do for the
    // tree, its data and the row.
    EXPECT_EQ(functions.GetColumnWidth(nullptr, nullptr, nullptr, column), widths[column - columnState]) << column;
    EXPECT_EQ(functions.GetLineHeight(nullptr, nullptr, nullptr, column), 20);
  }
  EXPECT_EQ(functions.GetDragType(nullptr, nullptr, nullptr), -1);
}

TEST_F(SyncProblemDialogTest, EachOpeningAddsARedRowPerTopLevelObject) {
  cinema::BaseDocument& document = activeDocument({"Cube", "Sphere", "Lamp"});
  // A child of the first object must not get a row: with it there are four objects, but three rows
  // are expected.
  document.firstObject()->appendChild(std::make_unique<cinema::HostObject>(cinema::objectPolygon, cinema::String("Child")));
  SyncExcptionDialog dialog;
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));

  ASSERT_EQ(tree(dialog).rows().size(), 3u);
  const std::vector<std::string> names = {"Cube", "Sphere", "Lamp"};
  for (int32_t row = 0; row < 3; ++row) {
    const int32_t top = 20 * row;
    // The dot sits in the middle of its cell: 65 / 2 = 32 across and half of the row height of 20
    // down, so row 1 has it at y = 30.
    EXPECT_EQ(cell(dialog, row, columnState), (std::vector<DrawCall>{{K::Pen, {}, red}, {K::FillEllipse, {32, top + 10, 5, 5}}}));
    // These rows carry the material type although they stand for polygon objects, hence the
    // material icon. The 16 pixels start 16 into the column and leave 2 above and below in the 20
    // high row.
    EXPECT_EQ(cell(dialog, row, columnType), std::vector<DrawCall>{blit(typeLeft + 16, top + 2, materialIconSide)});
    EXPECT_EQ(cell(dialog, row, columnElement),
              (std::vector<DrawCall>{textColors(1003), text(elementLeft + 18, top + 10, cinema::textCenterV, names[row])}));
    EXPECT_EQ(cell(dialog, row, columnParameter),
              (std::vector<DrawCall>{textColors(1003), text(parameterLeft + 2, top + 6, cinema::textLeft, "test")}));
    // The problem text is the object's index among the top-level objects, as a decimal number.
    EXPECT_EQ(cell(dialog, row, columnProblem),
              (std::vector<DrawCall>{textColors(1003), text(problemLeft + 2, top + 10, cinema::textCenterV, std::to_string(row))}));
  }

  // Opening again appends another set.
  dialog.Close();
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));
  ASSERT_EQ(tree(dialog).rows().size(), 6u);
  EXPECT_EQ(first(dialog, 5, columnElement, K::Text).text, "Lamp");
  // Row 5 is the third of the second set, so it reads "2": numbering restarts with each opening
  // while the older rows stay.
  EXPECT_EQ(first(dialog, 5, columnProblem, K::Text).text, "2");
}

TEST_F(SyncProblemDialogTest, OpeningWithoutObjectsListsNothing) {
  SyncExcptionDialog dialog;
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));  // no document at all
  EXPECT_TRUE(tree(dialog).rows().empty());
  dialog.Close();
  // Without a document there is nothing to ask for objects, and an empty one has no first object;
  // both must end in an empty list.
  activeDocument({});
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));
  EXPECT_TRUE(tree(dialog).rows().empty());
}

TEST_F(SyncProblemDialogTest, StateAndTypePickTheDotColourAndTheIcon) {
  struct Case {
    int32_t state;
    int32_t type;
    cinema::Vec3 dot;
    int32_t iconSide;  // 0: no icon
  };
  // State and type are looked up independently. State 3 and -1 have no colour of their own and
  // give black, and type 4 lies just past the last icon and draws none.
  const std::vector<Case> cases = {
      {0, elementMaterial, {45 / 255.0, 229 / 255.0, 122 / 255.0}, materialIconSide},
      {1, elementMesh, {255 / 255.0, 229 / 255.0, 101 / 255.0}, meshIconSide},
      {2, elementCamera, red, cameraIconSide},
      {3, elementLight, {}, lightIconSide},
      {-1, 4, {}, 0},
  };
  SyncExcptionDialog dialog;
  for (const Case& c : cases) {
    // Problems may be added before the dialog is open. No document is active here, so opening adds
    // no rows and row numbers match the cases.
    ASSERT_TRUE(dialog.addProblem(c.state, c.type, {}, cinema::String("p"), cinema::String("q")));
  }
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));
  for (int32_t row = 0; row < int32_t(cases.size()); ++row) {
    const Case& c = cases[row];
    EXPECT_EQ(first(dialog, row, columnState, K::Pen), (DrawCall{K::Pen, {}, c.dot})) << row;
    const std::vector<DrawCall> icon =
        c.iconSide ? std::vector<DrawCall>{blit(typeLeft + 16, 20 * row + 2, c.iconSide)} : std::vector<DrawCall>{};
    EXPECT_EQ(cell(dialog, row, columnType), icon) << row;
  }

  // An icon whose file did not load leaves its column empty.
  std::filesystem::remove(resources / "SEI_light.png");
  // Loading again has to drop the earlier light icon, not keep it when the file is missing. Row 1
  // shows that the other icons survive the reload.
  loadSyncProblemIcons();
  refresh(dialog);
  EXPECT_TRUE(cell(dialog, 3, columnType).empty());
  EXPECT_EQ(cell(dialog, 1, columnType).size(), 1u);
}

TEST_F(SyncProblemDialogTest, SelectedRowDrawsItsTextsInTheSelectionColour) {
  activeDocument({"Cube", "Sphere"});
  SyncExcptionDialog dialog;
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));
  // Collects the text colours of the three columns that draw text, so one comparison shows that a
  // row changes colour as a whole.
  auto colours = [&](int32_t row) {
    std::vector<DrawCall> firsts;
    for (int32_t column : {columnElement, columnParameter, columnProblem}) {
      firsts.push_back(first(dialog, row, column, K::TextColors));
    }
    return firsts;
  };
  const std::vector<DrawCall> plain(3, textColors(1003)), selected(3, textColors(1157));

  ASSERT_TRUE(tree(dialog).select(1, cinema::selectNew));
  EXPECT_EQ(colours(0), plain);
  EXPECT_EQ(colours(1), selected);
  ASSERT_TRUE(tree(dialog).select(0, cinema::selectAdd));  // a single selection: it moves
  EXPECT_EQ(colours(0), selected);
  EXPECT_EQ(colours(1), plain);
  ASSERT_TRUE(tree(dialog).select(0, cinema::selectRemove));
  EXPECT_EQ(colours(0), plain);
  // The functions object is shared by the module, so its selection has to be empty too and not
  // just the drawing.
  EXPECT_EQ(syncProblemTreeFunctions().selected(), nullptr);
}

TEST_F(SyncProblemDialogTest, ClearingTheListClearsTheSelection) {
  activeDocument({"Cube"});
  SyncExcptionDialog dialog;
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));
  ASSERT_TRUE(tree(dialog).select(0, cinema::selectNew));
  ASSERT_NE(syncProblemTreeFunctions().selected(), nullptr);

  // Both the remembered selection and the tree's rows must go with the list, since a selection
  // left behind would point at a removed problem. No refresh is called in between, so clearing has
  // to update the tree itself.
  dialog.clearProblems();
  EXPECT_EQ(syncProblemTreeFunctions().selected(), nullptr);
  EXPECT_TRUE(tree(dialog).rows().empty());

  // A new row, even one in the old row's place, is not selected.
  ASSERT_TRUE(dialog.addProblem(2, elementMaterial, {}, cinema::String("test"), cinema::String("0")));
  refresh(dialog);
  ASSERT_EQ(tree(dialog).rows().size(), 1u);
  // Guards against a selection kept by position or by a reused address, either of which would mark
  // the new first row.
  EXPECT_FALSE(tree(dialog).isSelected(0));
  EXPECT_EQ(first(dialog, 0, columnElement, K::TextColors), textColors(1003));
}

TEST_F(SyncProblemDialogTest, OnlyAMaterialShowsAPreview) {
  // The object and a material share a GUID: a row of the object finding the material would show
  // the material's preview.
  cinema::BaseDocument& document = activeDocument({});
  document.insertObject(std::make_unique<cinema::HostObject>(cinema::objectPolygon, cinema::String("Cube"), 77));
  cinema::HostMaterial* wood = document.addMaterial(
      std::make_unique<cinema::HostMaterial>(cinema::String("Wood"), cinema::materialStandard, 77));
  // Side 9 differs from the four icon sides, so a blit of 9 can only be this preview.
  wood->setPreviewBitmap(preview(9));
  const cinema::HostMaterial* bare = document.addMaterial(std::make_unique<cinema::HostMaterial>(cinema::String("Bare")));

  SyncExcptionDialog dialog;
  ASSERT_TRUE(dialog.addProblem(0, elementMaterial, ElementLink::to(document, *wood), cinema::String(), cinema::String()));
  ASSERT_TRUE(dialog.addProblem(0, elementMaterial, ElementLink::to(document, *bare), cinema::String(), cinema::String()));
  // Same material as the first row but with the mesh type, which shows that the row's type decides
  // on the preview and not the linked element.
  ASSERT_TRUE(dialog.addProblem(0, elementMesh, ElementLink::to(document, *wood), cinema::String(), cinema::String()));
  ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));  // adds the object's row, last

  struct Case {
    int32_t row;
    std::vector<DrawCall> drawn;
  };
  // Row texts are centred at 20 * row + 10, so at 10, 30, 50 and 70. They start 18 into the column
  // with or without a preview, leaving room for its 16 pixels and a gap of 2.
  const std::vector<Case> cases = {
      {0, {blit(elementLeft, 2, 9), textColors(1003), text(elementLeft + 18, 10, cinema::textCenterV, "Wood")}},
      {1, {textColors(1003), text(elementLeft + 18, 30, cinema::textCenterV, "Bare")}},
      {2, {textColors(1003), text(elementLeft + 18, 50, cinema::textCenterV, "Wood")}},  // not a material row
      {3, {textColors(1003), text(elementLeft + 18, 70, cinema::textCenterV, "Cube")}},  // the object's test row
  };
  ASSERT_EQ(tree(dialog).rows().size(), cases.size());
  for (const Case& c : cases) EXPECT_EQ(cell(dialog, c.row, columnElement), c.drawn) << c.row;
}

TEST_F(SyncProblemDialogTest, RowOfAFreedElementDrawsNull) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*free)(cinema::BaseDocument& document);
  };
  const std::vector<Case> cases = {
      {"object removed", [](cinema::BaseDocument& document) { document.firstObject()->next()->remove(); }},
      {"document closed", [](cinema::BaseDocument& document) { cinema::KillDocument(&document); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cinema::BaseDocument& document = activeDocument({"Cube", "Sphere"});
    SyncExcptionDialog dialog;
    ASSERT_TRUE(dialog.Open(cinema::DialogType::Async, 1055557, -1, -1));
    // Makes sure the link resolved before the element goes, so the "Null" below is caused by the
    // removal.
    ASSERT_EQ(first(dialog, 1, columnElement, K::Text).text, "Sphere");

    // In the second case the document itself is destroyed here, so the reference must not be used
    // from this point on.
    c.free(document);
    refresh(dialog);
    // The row stays in the list and keeps its place; only the name falls back to "Null", because
    // the link is resolved again when the cell is drawn.
    EXPECT_EQ(cell(dialog, 1, columnElement),
              (std::vector<DrawCall>{textColors(1003), text(elementLeft + 18, 30, cinema::textCenterV, "Null")}));
    // Removes the document the first case leaves open, so the next case starts from an empty list.
    cinema::documentList().clear();
  }
}

// Walks through the life of the module's one dialog: adding is refused before creation and after
// release, and works in between without the dialog ever being opened.
TEST_F(SyncProblemDialogTest, ModuleDialogTakesProblemsOnlyWhileItExists) {
  EXPECT_FALSE(addSyncProblem(2, elementMesh, {}, cinema::String("a"), cinema::String("b")));
  ASSERT_TRUE(createSyncProblemDialog());
  EXPECT_TRUE(addSyncProblem(2, elementMesh, {}, cinema::String("a"), cinema::String("b")));
  EXPECT_TRUE(addSyncProblem(1, elementLight, {}, cinema::String("c"), cinema::String("d")));
  ASSERT_EQ(syncProblemDialog()->problems().size(), 2u);
  // Problems keep the order in which they were added, so index 1 is the second one.
  EXPECT_EQ(syncProblemDialog()->problems()[1].problem, cinema::String("d"));
  clearSyncProblems();
  EXPECT_TRUE(syncProblemDialog()->problems().empty());
  freeSyncProblemDialog();
  EXPECT_EQ(syncProblemDialog(), nullptr);
  EXPECT_FALSE(addSyncProblem(2, elementMesh, {}, cinema::String("a"), cinema::String("b")));
}

}  // namespace
