#pragma once

class TPropertyEditorRegistry;

// The property listings of the instrument classes. Each builds its class's
// listing once, registers it under the class's KindNumber and leaves it hidden.
// Captions and descriptions are translated as the rows are made, so the
// translator has to be in place before start-up builds the listings.
void EEInitAnalogDisp(TPropertyEditorRegistry& registry);
void EEInitNumericDisp(TPropertyEditorRegistry& registry);
void EEInitTimeChart(TPropertyEditorRegistry& registry);
void EEInitMultiTimeChart(TPropertyEditorRegistry& registry);
void EEInitFileRec(TPropertyEditorRegistry& registry);
void EEInitRemoteLabel(TPropertyEditorRegistry& registry);
void EEInitStringSend(TPropertyEditorRegistry& registry);
void EEInitButton(TPropertyEditorRegistry& registry);
void EEInitLed(TPropertyEditorRegistry& registry);

// All listings in start-up order: BuildAllListings of uInstrumentKinds.
