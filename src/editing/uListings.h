#pragma once

class TPropertyEditorRegistry;

// The property listings of the instrument classes. Each builds its class's
// listing once, registers it under the class's KindNumber and leaves it hidden.
void EEInitNumericDisp(TPropertyEditorRegistry& registry);

// Builds every listing in start-up order; CurrentIndex ends at the class
// registered last.
void BuildAllListings(TPropertyEditorRegistry& registry);
