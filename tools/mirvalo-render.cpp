// Draws layer files, bottom first, into a PNG with its world file.
//
//   mirvalo-render -o out.png [-s WxH] [-e xmin,ymin,xmax,ymax] [--epsg N] [--dpi N]
//                  [--probe x,y ...] layer ...
//
// Without -e the image shows all layers; without --epsg the map takes the first layer's system.
// --probe prints the colour at a map point of the image ("x,y #rrggbb"), for tests.
#include "kit/formats/GisFormats.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisViewerBmp.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Prints the message on stderr and hands the code back, so that main can report and leave in one
// return. The codes: 1 for arguments that can't be used or an empty map, 2 for a layer that can't
// be created or opened, 3 for a failed save.
int fail(int code, const QString &message) {
  std::fprintf(stderr, "mirvalo-render: %s\n", qPrintable(message));
  return code;
}

// Succeeds only with exactly count numbers: "800x600" split at x gives {800, 600}, while "1,,2"
// fails on its empty part. On failure out may hold some of the numbers, so callers use it only
// after true.
bool parseNumbers(const QString &text, int count, std::vector<double> &out, QChar sep = QLatin1Char(',')) {
  const QStringList parts = text.split(sep);
  if (parts.size() != count) return false;
  out.clear();
  for (const QString &p : parts) {
    bool ok = false;
    out.push_back(p.trimmed().toDouble(&ok));
    if (!ok) return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  // Must come before QGuiApplication, which picks its platform when constructed; a platform set by
  // the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser cl;
  cl.setApplicationDescription(QStringLiteral("Draws layer files into a PNG with its world file."));
  cl.addHelpOption();
  cl.addOption({{"o", "output"}, "The PNG to write.", "path"});
  cl.addOption({{"s", "size"}, "Image size in pixels (default 800x600).", "WxH", "800x600"});
  cl.addOption({{"e", "extent"}, "Map extent (default: all layers).", "xmin,ymin,xmax,ymax"});
  cl.addOption({"epsg", "Reference system of the map (default: the first layer's).", "code"});
  cl.addOption({"dpi", "Pixel density (default 96).", "dpi", "96"});
  cl.addOption({"probe", "Print the colour at a map point.", "x,y"});
  cl.addPositionalArgument("layers", "Layer files, bottom first.", "layer...");
  cl.process(app);

  const QString output = cl.value("output");
  const QStringList files = cl.positionalArguments();
  if (output.isEmpty() || files.isEmpty()) return fail(1, QStringLiteral("an output (-o) and at least one layer are needed"));
  std::vector<double> n;
  // Fractions are cut off below, so 800.7 gives 800; the lower bound of 1 keeps the cut from
  // giving 0.
  if (!parseNumbers(cl.value("size"), 2, n, QLatin1Char('x')) || n[0] < 1 || n[1] < 1 || n[0] > 20000 || n[1] > 20000)
    return fail(1, QStringLiteral("bad size: ") + cl.value("size"));
  const QSize size{int(n[0]), int(n[1])};
  bool ok = false;
  const double dpi = cl.value("dpi").toDouble(&ok);
  if (!ok || dpi <= 0) return fail(1, QStringLiteral("bad dpi: ") + cl.value("dpi"));

  std::vector<std::unique_ptr<TGIS_Layer>> layers;
  for (const QString &file : files) {
    // The running number keeps names apart when files share a base name: "0 roads", "1 roads".
    auto layer = GisCreateLayer(QStringLiteral("%1 %2").arg(layers.size()).arg(QFileInfo(file).completeBaseName()), file);
    if (!layer) return fail(2, QStringLiteral("unknown layer kind: ") + file);
    layers.push_back(std::move(layer));
  }
  // Reading the files is most of a one-shot drawing: they are opened at once, up to one a core.
  std::vector<QString> openErrors(layers.size());
  // Each thread draws its own index here, so a layer and its openErrors slot belong to one thread
  // and need no lock.
  std::atomic<size_t> next{0};
  auto openSome = [&] {
    for (size_t i; (i = next++) < layers.size();) {
      try {
        layers[i]->Open();
      } catch (const Exception &e) {
        // Kept for the main thread, since an exception leaving a std::thread ends the program.
        openErrors[i] = e.Message();
      }
    }
  };
  std::vector<std::thread> openers;
  // Counts from 1 because the main thread opens layers too: 5 layers on 4 cores start 3 threads, a
  // single layer none.
  for (size_t t = 1; t < std::min(layers.size(), size_t(std::max(1, QThread::idealThreadCount()))); ++t) openers.emplace_back(openSome);
  openSome();
  for (std::thread &t : openers) t.join();
  // Read only after the joins; the first failed file in command line order is reported, whichever
  // failed first.
  for (size_t i = 0; i < layers.size(); ++i)
    if (!openErrors[i].isEmpty()) return fail(2, files[qsizetype(i)] + QStringLiteral(": ") + openErrors[i]);

  TGIS_ViewerBmp viewer(size, dpi);
  if (!cl.isSet("epsg") && layers.front()->CS()) viewer.SetCS(layers.front()->CS());
  if (cl.isSet("epsg")) {
    const int code = cl.value("epsg").toInt(&ok);
    if (!ok || TGIS_CSFactory::ByEPSG(code)->Error()) return fail(1, QStringLiteral("bad EPSG code: ") + cl.value("epsg"));
    viewer.SetCSByEPSG(code);
  }
  // The viewer only borrows the layers: the vector, declared before it, owns them and outlives it.
  for (auto &l : layers) viewer.AddBorrowed(*l);

  TGIS_Extent extent = viewer.Extent();
  if (cl.isSet("extent")) {
    if (!parseNumbers(cl.value("extent"), 4, n) || n[0] >= n[2] || n[1] >= n[3])
      return fail(1, QStringLiteral("bad extent: ") + cl.value("extent"));
    extent = {n[0], n[1], n[2], n[3]};
  }
  if (extent.IsEmpty()) return fail(1, QStringLiteral("the layers are empty; give an extent"));

  QStringList errors;
  // A layer that fails to paint doesn't stop the drawing; the picture is still saved and the exit
  // code becomes 4.
  viewer.OnPaintException = [&](TGIS_Layer &layer, const QString &m) { errors << layer.Path() + ": " + m; };
  TGIS_Extent drawn;
  QStringList missing;
  // The world file and the probes use drawn, the extent reported back for the image, not the one
  // asked for.
  const QImage img = GisRenderToImage(viewer, extent, size, dpi, &drawn, kGisTileWaitMs, &missing);
  for (const QString &e : errors) std::fprintf(stderr, "mirvalo-render: %s\n", qPrintable(e));
  for (const QString &m : missing) std::fprintf(stderr, "mirvalo-render: incomplete web map %s\n", qPrintable(m));
  try {
    GisSaveImageWithWorldFile(img, output, drawn, viewer.CS().get());
  } catch (const Exception &e) {
    return fail(3, e.Message());
  }
  for (const QString &probe : cl.values("probe")) {
    if (!parseNumbers(probe, 2, n)) return fail(1, QStringLiteral("bad probe: ") + probe);
    // One scale serves both axes, and rows count down from YMax. With 1000,2000,2600,3200 drawn at
    // 800x600, r is 2 and the probe 1100,3100 reads pixel 50,50.
    const double r = drawn.Width() / img.width();
    const int x = int((n[0] - drawn.XMin) / r), y = int((drawn.YMax - n[1]) / r);
    const QColor c = img.rect().contains(x, y) ? img.pixelColor(x, y) : QColor();
    std::printf("%s %s\n", qPrintable(probe), qPrintable(c.isValid() ? c.name() : QStringLiteral("outside")));
  }
  // Incomplete web maps are only told on stderr and leave the exit code alone.
  return errors.isEmpty() ? 0 : 4;
}
