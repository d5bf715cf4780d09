// The maker's web pages that the window opens through the desktop: the web site, below which
// the guide pages lie, and the download page; both are build settings. QML reads them as the
// singleton Links.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillbend::ui {

class Links : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString websiteUrl READ WebsiteUrl CONSTANT)
  Q_PROPERTY(QString downloadUrl READ DownloadUrl CONSTANT)

 public:
  explicit Links(QObject* parent = nullptr) : QObject(parent) {}

  // Without a trailing '/', so that a guide page's path ("/guide/...") can follow.
  static QString WebsiteUrl();
  static QString DownloadUrl();
};

}  // namespace quillbend::ui
