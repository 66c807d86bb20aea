#include "uitesting/mnemonics.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>

namespace kestrava::testing {
namespace {

// The letter after the first single "&", or a null character.
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// Whether a label without a buddy shows an "&" meant as an accelerator: one
// that begins a word ("&Name"), not one inside it ("R&D") or alone (" & ").
bool ShowsBareMnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        if ((i == 0 || text[i - 1].isSpace()) && text[i + 1].isLetterOrNumber())
            return true;
    }
    return false;
}

// The tab widgets of `scope` that no other tab widget below `scope` holds.
QList<QTabWidget*> OuterTabWidgets(QWidget* scope) {
    QList<QTabWidget*> outer;
    for (QTabWidget* tabs : scope->findChildren<QTabWidget*>()) {
        QWidget* up = tabs->parentWidget();
        while (up && up != scope && !qobject_cast<QTabWidget*>(up))
            up = up->parentWidget();
        if (up == scope)
            outer << tabs;
    }
    return outer;
}

void VisitTabs(QWidget* window, QWidget* scope, const QString& where, QStringList& faults) {
    for (QTabWidget* tabs : OuterTabWidgets(scope)) {
        // A tab bar that is hidden offers no other page.
        if (!tabs->isVisible() || !tabs->tabBar()->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            const QString here = where + QString(tabs->tabText(i)).remove(u'&') + QStringLiteral(": ");
            for (const QString& fault : MnemonicFaults(window))
                faults << here + fault;
            VisitTabs(window, tabs->widget(i), here, faults);
        }
        tabs->setCurrentIndex(shown);
    }
}

}  // namespace

std::map<QChar, QStringList> VisibleMnemonics(QWidget* window) {
    std::map<QChar, QStringList> used;
    auto add = [&](const QString& text) {
        if (const QChar letter = MnemonicOf(text); !letter.isNull())
            used[letter] << text;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b->text());
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            add(l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g->title());
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i) && t->isTabEnabled(i))
                    add(t->tabText(i));
    }
    return used;
}

QStringList MnemonicFaults(QWidget* window) {
    QStringList faults;
    for (const auto& [letter, texts] : VisibleMnemonics(window))
        if (texts.size() > 1)
            faults << QStringLiteral("Alt+%1 on %2").arg(letter.toUpper(), texts.join(QStringLiteral(", ")));
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible() && !l->buddy() && l->textFormat() != Qt::RichText &&
            !(l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())) &&
            ShowsBareMnemonic(l->text()))
            faults << QStringLiteral("\"%1\" shows its & (no buddy)").arg(l->text());
    // Alt on a label focuses its buddy (or the buddy's focus proxy) only
    // when the buddy itself takes focus: a box that holds the control does
    // not, unless it says so.
    for (const QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible() || !l->buddy() || MnemonicOf(l->text()).isNull())
            continue;
        const QWidget* target = l->buddy();
        bool takes = target->focusPolicy() != Qt::NoFocus;
        while (takes && target->focusProxy()) {
            target = target->focusProxy();
            takes = target->focusPolicy() != Qt::NoFocus;
        }
        if (!takes)
            faults << QStringLiteral("\"%1\" leads to no control that takes the keys").arg(l->text());
    }
    return faults;
}

QStringList MnemonicFaultsOnEveryTab(QWidget* window) {
    QStringList faults = MnemonicFaults(window);
    VisitTabs(window, window, QString(), faults);
    faults.removeDuplicates();
    return faults;
}

}  // namespace kestrava::testing
