// Placeholder so that the estimation library has a source until its first class lands.
