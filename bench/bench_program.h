#pragma once
// The set-up of a bench that runs the program's own code: the offscreen Qt platform unless one is
// chosen, a configuration home of its own (the user's settings are never touched), the kit's
// formats and GDAL's drivers, and a data folder of its own that the settings name as the data root
// (or a folder below it).
#include "kit/formats/GisFormats.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gdal.h>

#include <memory>

class TBenchProgram {
public:
  TBenchProgram(int &argc, char **argv, const QString &sDataRootBelow = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    app_ = std::make_unique<QApplication>(argc, argv);
    GisRegisterKitFormats();
    GDALAllRegister();
    data_ = std::make_unique<QTemporaryDir>();
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    reg.WriteString(QStringLiteral("DataRoot"), Data() + sDataRootBelow);
  }
  ~TBenchProgram() {
    data_.reset();
    app_.reset();
  }
  TBenchProgram(const TBenchProgram &) = delete;
  TBenchProgram &operator=(const TBenchProgram &) = delete;

  // The bench's data folder.
  QString Data() const { return data_->path(); }

private:
  QTemporaryDir config_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QTemporaryDir> data_;
};
