// The auto-allocation rules of a set of books: ObkParams rows of kind 2 (rules) and 5 (split
// templates), loaded into the engine and written through the connector.
#pragma once

#include "workspace/evalstack.h"

#include <QString>

namespace tillora {

class TfdmdbBase;

// Clears the engine and adds every rule and split template of the books in the order they were
// stored in (rules keep their place when they are changed).
void LoadRules(TEvalstack &engine, TfdmdbBase &connector);

// " ORDER BY ..." for ObkParams rows in the order they were stored in (empty where the
// database keeps none).
QString RuleStoredOrder(const TfdmdbBase &connector);

// The question asked before a rule with the same text is overwritten.
QString ConfirmRuleOverwriteText(const QString &ruleText);

} // namespace tillora
