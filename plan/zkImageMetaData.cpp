#include "plan/zkImageMetaData.h"

#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "platform/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

struct Direction {
  const char *Token;
  const char *Swedish;
};
constexpr Direction kDirections[] = {{"None", "Ej angiven"}, {"North", "Nord"}, {"East", "Öst"},
                                     {"South", "Syd"},       {"West", "Väst"},  {"Nadir", "Mark"}};

}  // namespace

QString TzkImageMetaData::SidecarPath(const QString &sImagePath) {
  const QString path = sImagePath.trimmed();
  if (path.isEmpty()) return {};
  const QFileInfo fi(path);
  const QString suffix = fi.suffix();
  const QString base = suffix.isEmpty() && !path.endsWith(u'.') ? path : path.left(path.size() - suffix.size() - 1);
  return base + QStringLiteral(".zkimd");
}

void TzkImageMetaData::SetActive(bool Value) {
  if (Value)
    Open();
  else
    FbActive = false;
}

void TzkImageMetaData::SetImageFileName(const QString &Value) {
  FsImageFileName = Value.trimmed();
  FsFileName = SidecarPath(FsImageFileName);
}

QString TzkImageMetaData::OrientationToken(TzkImageMetaDataOrientation Ori) {
  return QString::fromLatin1(kDirections[Ori <= imdNadir ? Ori : imdNone].Token);
}

QString TzkImageMetaData::OrientationLbl(TzkImageMetaDataOrientation Ori) {
  const Direction &d = kDirections[Ori <= imdNadir ? Ori : imdNone];
  const bool swedish = !zkDefs || !zkDefs->Language() || zkDefs->Language()->LangId() == blSwedish;
  return swedish ? QString::fromUtf8(d.Swedish) : QString::fromLatin1(d.Token);
}

bool TzkImageMetaData::element(const QString &sOpen, const QString &sClose, QString &sContent) {
  const qsizetype start = FsLower.indexOf(sOpen);
  if (start < 0) return false;
  const qsizetype from = start + sOpen.size();
  const qsizetype end = FsLower.indexOf(sClose, from);
  if (end < 0) return false;
  sContent = FsText.mid(from, end - from);
  return true;
}

void TzkImageMetaData::Open() {
  FLines.clear();
  ReSet();
  FsLower.clear();
  FsText.clear();
  if (FsFileName.isEmpty() || !QFileInfo(FsFileName).isFile()) {
    FbActive = false;
    return;
  }
  QFile f(FsFileName);
  if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Kan inte läsa %1").arg(FsFileName));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString all = utf8(f.readAll());
  FbActive = true;
  FLines = all.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!FLines.isEmpty() && FLines.last().isEmpty()) FLines.removeLast();
  FsText = FLines.join(QStringLiteral("\r\n"));
  FsLower = FsText.toLower();
  QString content;
  if (!element(QStringLiteral("<?xml"), QStringLiteral("?>"), content)) return;
  if (!element(QStringLiteral("<document>"), QStringLiteral("</document>"), content)) return;
  if (!element(QStringLiteral("<orientation>"), QStringLiteral("</orientation>"), content)) return;
  const QString token = content.trimmed();
  if (token.isEmpty()) return;
  for (int i = imdNone; i <= imdNadir; ++i)
    if (token.compare(QLatin1String(kDirections[i].Token), Qt::CaseInsensitive) == 0) {
      FOrientation = TzkImageMetaDataOrientation(i);
      return;
    }
}

void TzkImageMetaData::Save() {
  if (FsFileName.isEmpty()) return;
  FLines = {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<document>"),
            QStringLiteral("<orientation>%1</orientation>").arg(OrientationToken(FOrientation)),
            QStringLiteral("</document>")};
  QByteArray bytes("\xEF\xBB\xBF");
  for (const QString &line : FLines) bytes += line.toUtf8() + "\r\n";
  QSaveFile f(FsFileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw Exception(QStringLiteral("Kan inte skriva %1: %2").arg(FsFileName, f.errorString()));
}
