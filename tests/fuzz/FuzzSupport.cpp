/*
 * Prepares the process once for a fuzz target and gives it file, event and input-splitting
 * helpers. LLVMFuzzerInitialize sets the environment, creates the temporary folder and the Qt
 * application, installs the cancelling question front and then calls the target's FuzzTargetInit.
 * The path helpers all build on that one folder, so they work only after it exists and until the
 * exit handler deletes it.
 */
#include "FuzzSupport.h"

#include "platform/Questions.h"

#ifdef MIRVALO_FUZZ_KIT_FORMATS
#include "kit/formats/GisFormats.h"
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir *workDir = nullptr;

// Answers every question as a user who closes it: Cancel, else No, else OK; no text, file,
// folder or colour.
class CancellingQuestions : public TQuestionFront {
public:
  int MessageBox(const TMessageQuestion &q) override {
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK, mbClose, mbAbort, mbIgnore})
      if (q.Buttons.Contains(b)) return ModalResultOf(b);
    // Reached when none of the listed buttons is offered, as with a question that has Yes alone.
    return mrCancel;
  }
  TInputAnswer InputText(const QString &, const QString &, const QString &) override { return {}; }
  TFileAnswer OpenFile(const TFileQuestion &) override { return {}; }
  TFileAnswer SaveFile(const TFileQuestion &) override { return {}; }
  QString ChooseFolder(const QString &, const QString &) override { return {}; }
  TColorAnswer ChooseColor(const QString &, const QColor &) override { return {}; }
};

// Creates a subfolder open to its owner alone, as XDG_RUNTIME_DIR requires, and points the
// variable at it.
void setHome(const char *name, const QString &sub) {
  const QString path = workDir->filePath(sub);
  QDir().mkpath(path);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv(name, QFile::encodeName(path));
}

// Readers warn about what they skip; millions of inputs make that noise. Criticals still show.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

namespace mirvalo::fuzz {

QString WorkDir() { return workDir->path(); }

QString WriteFile(const QString &name, const QByteArray &bytes) {
  const QString path = workDir->filePath(name);
  // The name may hold folders of its own, as "plan/RG.arstider" does.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  f.write(bytes);
  return path;
}

QString FreshDir(const QString &name) {
  QDir dir(workDir->filePath(name));
  dir.removeRecursively();
  QDir().mkpath(dir.path());
  return dir.path();
}

void DrainEvents() {
  // Without a running event loop processEvents leaves deferred deletes undone, so they are sent
  // explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

QList<QByteArray> SplitParts(const QByteArray &input, int count) {
  QList<QByteArray> parts;
  qsizetype at = 0;
  for (int i = 0; i < count; ++i) {
    if (at + 4 > input.size()) {
      // Still adds an entry, so the list has exactly count parts and callers may index it without
      // checking its size.
      parts << QByteArray();
      continue;
    }
    const auto *p = reinterpret_cast<const uchar *>(input.constData() + at);
    const quint32 length = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    at += 4;
    // Ten bytes starting 03 00 00 00 "abc" give the part "abc" and at = 7; 7 + 4 passes 10, so the
    // next part is null.
    const qsizetype n = std::min<qsizetype>(qsizetype(length), input.size() - at);
    parts << input.mid(at, n);
    // Null is kept for parts the input never reached; a part of length 0 must differ, since
    // FuzzVectorFiles writes an empty file for it but none for a null one.
    if (parts.back().isNull()) parts.back() = QByteArray("");
    at += n;
  }
  return parts;
}

}  // namespace mirvalo::fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quiet);
  // Only the loopback: every proxy setting points at a closed loopback port, so that an address
  // in an input never reaches another host (scripts/fuzz also runs the targets without a network).
  for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "ftp_proxy"})
    qputenv(name, "http://127.0.0.1:9");
  qputenv("no_proxy", "127.0.0.1");
  qputenv("NO_PROXY", "127.0.0.1");
  qputenv("GDAL_HTTP_PROXY", "127.0.0.1:9");
  // Made before TMPDIR is redirected below, so it lies in the outer temporary folder.
  workDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mirvalo-fuzz-XXXXXX"));
  if (!workDir->isValid()) std::abort();
  setHome("XDG_CONFIG_HOME", QStringLiteral("config"));
  setHome("XDG_CACHE_HOME", QStringLiteral("cache"));
  setHome("XDG_DATA_HOME", QStringLiteral("data"));
  setHome("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
  setHome("TMPDIR", QStringLiteral("tmp"));
  // Static because QApplication keeps referring to both for its whole life; it gets the program
  // name alone, so the fuzzer's options stay out of Qt's parsing.
  static int qtArgc = 1;
  static char *qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz")), nullptr};
  auto *app = new QApplication(qtArgc, qtArgv);
  QApplication::setOrganizationName(QStringLiteral("Mirvalo"));
  (void)app;
  SetQuestionFront(std::make_unique<CancellingQuestions>());
  // Runs at a normal exit; std::abort skips it, so the folder remains after a finding.
  std::atexit([] {
    delete workDir;
    workDir = nullptr;
  });
#ifdef MIRVALO_FUZZ_KIT_FORMATS
  GisRegisterKitFormats();
#endif
  // Last, because targets create windows and files in their set-up.
  FuzzTargetInit();
  return 0;
}
