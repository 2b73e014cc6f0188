// A theme's attribute table of 100,000 shapes and 10 fields saved as a spreadsheet sheet (the
// table of contents' writing, each shape's values, area and length), against a bare libxlsxwriter
// loop that writes the same cells from plain arrays.
#include "kit/formats/GisFormats.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "map/widgets/zkLegend.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kShapes = 100000;
// Must stay even: bare() reserves kFields / 2 text slots per shape, so with 11 fields the text of
// field 10 would land in the next shape's first slot, and past the end for the last shape.
constexpr int kFields = 10;

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Five text and five number fields; small squares.
void fill(TGIS_LayerVector &lay) {
  lay.SetDefaultShapeType(TGIS_ShapeType::Polygon);
  for (int f = 0; f < kFields; ++f)
    lay.AddField(QStringLiteral("F%1").arg(f), f % 2 ? TGIS_FieldType::Float : TGIS_FieldType::String, 20, f % 2 ? 2 : 0);
  // Squares of 40 by 40 stand 50 apart, 300 to a row, so none touch: shape 301 starts at x 500050,
  // y 7000050. The integer division i / 300 gives the row.
  for (int i = 0; i < kShapes; ++i) {
    TGIS_Shape *s = lay.CreateShape();
    s->AddPart();
    const double x = 500000 + (i % 300) * 50.0, y = 7000000 + (i / 300) * 50.0;
    for (const TGIS_Point &p : {TGIS_Point{x, y}, TGIS_Point{x, y + 40}, TGIS_Point{x + 40, y + 40}, TGIS_Point{x + 40, y}, TGIS_Point{x, y}})
      s->AddPoint(p);
    // These values must match the ones bare() writes, or the two sides no longer do the same work:
    // shape 3 has 2.5 in F1.
    for (int f = 0; f < kFields; ++f) {
      if (f % 2)
        s->SetField(QStringLiteral("F%1").arg(f), i * 0.5 + f);
      else
        s->SetField(QStringLiteral("F%1").arg(f), QStringLiteral("Värde %1 %2").arg(i).arg(f));
    }
  }
}

double bare(const std::string &path) {
  // The same cells, made beforehand, so that only the library's writing is timed.
  std::vector<std::string> texts(size_t(kShapes) * (kFields / 2));
  // Only even fields hold text, so f / 2 packs them densely: shape 2, field 4 goes to 2 * 5 + 2 =
  // 12.
  for (int i = 0; i < kShapes; ++i)
    for (int f = 0; f < kFields; f += 2) texts[size_t(i) * (kFields / 2) + f / 2] = "Värde " + std::to_string(i) + " " + std::to_string(f);
  const auto t0 = std::chrono::steady_clock::now();
  lxw_workbook_options opt{};
  // In this mode the library keeps only the current row in memory, so cells must be written row by
  // row in rising order, as the loops below do.
  opt.constant_memory = LXW_TRUE;
  lxw_workbook *wb = workbook_new_opt(path.c_str(), &opt);
  lxw_worksheet *ws = workbook_add_worksheet(wb, "Tema");
  lxw_format *bold = workbook_add_format(wb);
  format_set_bold(bold);
  // The headings take row 0, which is why shape i goes to row i + 1; the two extra columns are for
  // area and length.
  for (int f = 0; f < kFields + 2; ++f) worksheet_write_string(ws, 0, lxw_col_t(f), ("F" + std::to_string(f)).c_str(), bold);
  for (int i = 0; i < kShapes; ++i) {
    for (int f = 0; f < kFields; ++f) {
      if (f % 2)
        worksheet_write_number(ws, lxw_row_t(i + 1), lxw_col_t(f), i * 0.5 + f, nullptr);
      else
        worksheet_write_string(ws, lxw_row_t(i + 1), lxw_col_t(f), texts[size_t(i) * (kFields / 2) + f / 2].c_str(), nullptr);
    }
    // Every square has area 40 * 40 = 1600 and perimeter 4 * 40 = 160, so constants will do here.
    worksheet_write_number(ws, lxw_row_t(i + 1), kFields, 1600, nullptr);
    worksheet_write_number(ws, lxw_row_t(i + 1), kFields + 1, 160, nullptr);
  }
  // Closing assembles the file and frees the workbook, so it belongs inside the timed span.
  if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
  return seconds(t0);
}

}  // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  TGIS_LayerVector lay;
  lay.SetCaption(QStringLiteral("Tema"));
  fill(lay);
  double ours = 1e300, ourAppend = 1e300, theirs = 1e300;
  for (int run = 0; run < 3; ++run) {
    // A new name for each run makes the first save below start without an existing workbook.
    const QString path = dir.filePath(QStringLiteral("ours%1.xlsx").arg(run));
    auto t0 = std::chrono::steady_clock::now();
    TzkLegend::SaveAsXLSFile(&lay, path);
    ours = std::min(ours, seconds(t0));
    // A second sheet into the same workbook: the first is carried over untouched.
    t0 = std::chrono::steady_clock::now();
    TzkLegend::SaveAsXLSFile(&lay, path);
    ourAppend = std::min(ourAppend, seconds(t0));
    theirs = std::min(theirs, bare(dir.filePath(QStringLiteral("bare%1.xlsx").arg(run)).toStdString()));
  }
  std::printf("save as spreadsheet, %d shapes x %d fields (best of 3)\n", kShapes, kFields);
  std::printf("  bare libxlsxwriter loop:     %.3f s\n", theirs);
  std::printf("  new workbook:                %.3f s  (%.2fx)\n", ours, ours / theirs);
  // The baseline is still the bare loop's single new sheet, so this ratio includes the cost of
  // handling the existing one.
  std::printf("  sheet added to that workbook: %.3f s  (%.2fx)\n", ourAppend, ourAppend / theirs);
  return 0;
}
