// PLACEHOLDER until the dispatch is written.
