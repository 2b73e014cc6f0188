#pragma once
// A feature's documents folder on a main map (the editing core's or the windows'), with scripted
// questions and a desktop opener that only notes what it was asked to open.
#include "platform/DesktopOpen.h"
#include "TestSupport.h"

#include <QDir>
#include <QString>
#include <QStringList>

inline const QString kGUID = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

template <class Map>
struct FeatureDocsOn : Map {
  mirvalo::test::TempDir dir;
  mirvalo::test::ScopedScriptedQuestions questions;
  mirvalo::test::ScopedRestore<TDesktopOpenFunction> opener{DesktopOpenFunction()};
  QStringList opened;
  QString docs;

  void SetUp() override {
    Map::SetUp();
    docs = dir.file("Dokument/" + kGUID);
    DesktopOpenFunction() = [this](const QString &p) {
      opened << p;
      return true;
    };
  }
  QStringList entries(const QString &folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  }
};
