/*
 * Hands the stored generator settings over to the SQL generator.
 */
#include "widgets/querybuilder/options/query_builder_options.h"

#include <algorithm>

namespace kestrava::shell {

void TQueryBuilderStoredOptions::ApplyTo(TSQLGeneratorOptions& generator) const {
    generator.MainQuery = MainQuery;
    generator.Subqueries = Subqueries;
    generator.DerivedQueries = DerivedQueries;
    // The generator takes 0 as no wrapping, so with word wrap on the margin is kept at 1 or more.
    generator.RightMargin = WordWrap ? std::max(RightMargin, 1) : 0;
    generator.ParenthesizeANDGroups = ParenthesizeANDGroups;
    generator.ParenthesizeSingleCriterion = ParenthesizeSingleCriterion;
}

}  // namespace kestrava::shell
