#include "accessibility.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QWidget>
#include <functional>

namespace {

QString roleName(QAccessible::Role role)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

QString objectName(QAccessibleInterface *iface)
{
    const QObject *object = iface->object();
    return object ? object->objectName() : QString();
}

// Visits every interface below (and with) root, depth first, with its depth.
void walk(QWidget *root, const std::function<void(QAccessibleInterface *, int)> &visit)
{
    std::function<void(QAccessibleInterface *, int)> descend = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || !iface->isValid())
            return;
        visit(iface, depth);
        for (int i = 0; i < iface->childCount(); ++i)
            descend(iface->child(i), depth + 1);
    };
    descend(QAccessible::queryAccessibleInterface(root), 0);
}

} // namespace

QStringList unnamedFocusableControls(QWidget *root)
{
    QStringList unnamed;
    walk(root, [&unnamed](QAccessibleInterface *iface, int) {
        if (iface->state().focusable && iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(objectName(iface), roleName(iface->role()));
    });
    return unnamed;
}

QStringList accessibleTree(QWidget *root)
{
    QStringList lines;
    walk(root, [&lines](QAccessibleInterface *iface, int depth) {
        QString line = QString(depth * 2, QLatin1Char(' ')) + roleName(iface->role());
        if (const QString name = objectName(iface); !name.isEmpty())
            line += QLatin1Char(' ') + name;
        line += QStringLiteral(": ") + iface->text(QAccessible::Name);
        if (const QString description = iface->text(QAccessible::Description); !description.isEmpty())
            line += QStringLiteral(" [") + description + QLatin1Char(']');
        if (iface->state().focusable)
            line += QStringLiteral(" (focusable)");
        lines << line;
    });
    return lines;
}
