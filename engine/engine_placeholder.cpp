// Placeholder so that the engine library has a source until its first class lands.
