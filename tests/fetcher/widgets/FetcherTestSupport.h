#pragma once
// The fetcher against a real FTP server with TLS on loopback, over a tree the test writes.
#include "core/zkConnectionObject.h"
#include "fetcher/widgets/FzkRBPFTP.h"
#include "platform/DesktopOpen.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"

#include "FtpFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace fetchertest {

using namespace mirvalo::test;

inline QString writeFile(const QString &path, const QByteArray &data, const QDateTime &modified = {}) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) {
    f.write(data);
    f.flush();  // a later write would set the time anew
    if (modified.isValid()) f.setFileTime(modified, QFileDevice::FileModificationTime);
  }
  return path;
}

inline void setFileTime(const QString &path, const QDateTime &modified) {
  QFile f(path);
  if (f.open(QIODevice::ReadWrite)) f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// The installation's settings and secret for the fixture's account, and the sameby and user.
inline void accountSettings(const FtpFixture &ftp, const QString &sameby = {}, const QString &user = {}) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true));
  reg.WriteString(TzkConnectionObjectFTP::ValueHost(), ftp.Host());
  reg.WriteInteger(TzkConnectionObjectFTP::ValuePort(), ftp.Port());
  reg.WriteString(TzkConnectionObjectFTP::ValueUserName(), ftp.User());
  if (!sameby.isEmpty()) reg.WriteString(QStringLiteral("SameBy"), sameby);
  if (!user.isEmpty()) reg.WriteString(QStringLiteral("UserName"), user);
  SecretSet(TzkConnectionObjectFTP::SecretPassword(), ftp.Password());
}

inline QTreeWidgetItem *nodeNamed(QTreeWidget *tree, const QString &text) {
  const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

// The server's tree of versions below "Program" for both products.
inline void programTree(const FtpFixture &ftp) {
  for (const char *dir : {"/Mirvalo20/Program/Mirvalo20.2.1.82", "/Mirvalo20/Program/Mirvalo20.2.1.9",
                          "/Mirvalo20/Program/Annat", "/Mirvalo20/Manualer", "/Quenlo10/Program/Quenlo10.2.0.10",
                          "/Quenlo10/Program/Quenlo10.2.0.1"})
    QDir().mkpath(ftp.Root() + QString::fromLatin1(dir));
}

}  // namespace fetchertest
