#pragma once

class TPropertyEditorRegistry;

// The property listings of the instrument classes. Each builds its class's
// listing once, registers it under the class's KindNumber and leaves it hidden.
void EEInitNumericDisp(TPropertyEditorRegistry& registry);
void EEInitTimeChart(TPropertyEditorRegistry& registry);
void EEInitMultiTimeChart(TPropertyEditorRegistry& registry);
void EEInitFileRec(TPropertyEditorRegistry& registry);

// All listings in start-up order: BuildAllListings of uInstrumentKinds.
