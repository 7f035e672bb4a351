/*
 * Copies the application state's open ledger into a context and checks rights.
 */
#include "core/LedgerContext.h"

#include "core/AppState.h"

bool LedgerContext::granted(int k) const
{
    return HasRight(permissions, k);
}

LedgerContext CurrentLedger()
{
    const AppState &a = App();
    return {a.LedgerId, a.OperatorName, a.Permissions};
}
