// The skin: layouts and language tables packed into the program as Qt resources, and the
// texts of the current language by numeric id. A language change reloads the texts of
// every open kit window at once.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace uikit {

class CXMLWnd;

class CResourceManager {
 public:
  static CResourceManager& Instance();

  // Where the skin's files live (a resource prefix such as ":/skin/").
  void SetSkinRoot(const QString& root) { root_ = root; }
  QString SkinRoot() const { return root_; }
  bool HasFile(const QString& name) const;
  QByteArray LoadFile(const QString& name) const;

  // The language's name ("lan_en") and its table "<name>.xml".
  void SetLanguage(const QString& name) { language_ = name; }
  QString Language() const { return language_; }
  // Replaces the texts with the table's rows; false (texts unchanged) when it is missing
  // or not a language table.
  bool LoadLanguage(const QString& file);
  // The row of the id; empty, and *found false, when the table has none.
  QString Text(const QString& id, bool* found = nullptr) const;
  // Sets the text of every resource-text control of every open kit window.
  void ReloadText();
  // Forgets the texts (shutdown).
  void Release();

  void RegisterWindow(CXMLWnd* window);
  void UnregisterWindow(CXMLWnd* window);

 private:
  QString root_ = QStringLiteral(":/skin/");
  QString language_;
  QHash<QString, QString> texts_;
  QList<CXMLWnd*> windows_;
};

}  // namespace uikit
