/*
 * Keeps one process-wide skin: files read under a root prefix, one language table parsed into a
 * hash of id to text, and the open kit windows to refresh when texts change.
 */
#include "player/uikit/ResourceManager.h"

#include <QFile>
#include <QXmlStreamReader>

#include "player/uikit/XmlWindow.h"

namespace uikit {

CResourceManager& CResourceManager::Instance() {
  static CResourceManager manager;
  return manager;
}

bool CResourceManager::HasFile(const QString& name) const { return QFile::exists(root_ + name); }

QByteArray CResourceManager::LoadFile(const QString& name) const {
  QFile f(root_ + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool CResourceManager::LoadLanguage(const QString& file) {
  const QByteArray data = LoadFile(file);
  if (data.isEmpty()) return false;
  QXmlStreamReader xml(data);
  QHash<QString, QString> texts;
  bool is_table = false;
  // Text rows count only after a Language element has opened; a row without an id is dropped, and
  // a repeated id keeps its last text.
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("Language")) {
      is_table = true;
    } else if (xml.name() == QLatin1String("Text") && is_table) {
      const QString id = xml.attributes().value("id").toString();
      const QString text = xml.readElementText();
      if (!id.isEmpty()) texts.insert(id, text);
    }
  }
  if (xml.hasError() || !is_table) return false;
  // Texts are swapped in only after a whole, error-free parse, so a broken table leaves the old
  // texts in use.
  texts_ = std::move(texts);
  return true;
}

QString CResourceManager::Text(const QString& id, bool* found) const {
  auto it = texts_.constFind(id);
  if (found) *found = it != texts_.constEnd();
  return it != texts_.constEnd() ? *it : QString();
}

void CResourceManager::ReloadText() {
  for (CXMLWnd* w : windows_) w->ReloadTexts();
}

void CResourceManager::Release() { texts_.clear(); }

void CResourceManager::RegisterWindow(CXMLWnd* window) {
  // Duplicates are refused, so ReloadText refreshes each window once; CXMLWnd's destructor removes
  // it again.
  if (!windows_.contains(window)) windows_.append(window);
}

void CResourceManager::UnregisterWindow(CXMLWnd* window) { windows_.removeAll(window); }

}  // namespace uikit
