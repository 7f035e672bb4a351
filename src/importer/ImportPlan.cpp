#include "importer/ImportPlan.h"

ImportColumns GuessColumns(const ImportTable &, const QString &, const QString &)
{
    return {};
}

ImportPlan PlanImport(const ImportTable &, const ImportColumns &, const ImportSettings &)
{
    return {};
}

QString ImportRightRefusal(const ImportPlan &, const QString &)
{
    return {};
}
