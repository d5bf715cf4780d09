/*
 * Returns the build-configured web site with every trailing slash removed, and the download URL
 * unchanged.
 */
#include "ui/links.h"

#include "build_config.h"

namespace quillbend::ui {

QString Links::WebsiteUrl() {
  QString site = QString::fromUtf8(build::kWebsiteUrl);
  while (site.endsWith('/')) site.chop(1);
  return site;
}

QString Links::DownloadUrl() { return QString::fromUtf8(build::kDownloadUrl); }

}  // namespace quillbend::ui
