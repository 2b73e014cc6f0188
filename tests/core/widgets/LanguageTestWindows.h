#pragma once
// Windows of later subsystems, as far as the translation sees them: the class name that selects
// their own translation routine and the Txt* fields they read back.
#include <QObject>
#include <QString>
#include <QWidget>

class TfrmFITExp2Shape : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString TxtItemDone MEMBER TxtItemDone)
  Q_PROPERTY(QString TxtDlgOpenFilter MEMBER TxtDlgOpenFilter)

public:
  using QWidget::QWidget;
  QString TxtItemDone;
  QString TxtDlgOpenFilter;
};

class TfrmLayerSQLWhere : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
};

class TfrmVAzaVeza : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
};

class TfrmTimeSerie : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
};

// A subclass is not its parent class: it is walked like any window.
class TfrmTimeSerieCopy : public TfrmTimeSerie {
  Q_OBJECT
public:
  using TfrmTimeSerie::TfrmTimeSerie;
};

// A non-widget description of a file dialog, as a window may hold one.
class TTestFileDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Filter MEMBER Filter)
  Q_PROPERTY(QString Title MEMBER Title)

public:
  using QObject::QObject;
  QString Filter;
  QString Title;
};
