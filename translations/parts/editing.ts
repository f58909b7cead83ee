<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="de_DE">
<context>
    <name>TEEEAusgangUAuswahl</name>
    <message>
        <source>Signalausgang</source>
        <translation>Signal output</translation>
    </message>
    <message>
        <source>Zeigen</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>TEEEAuswahlFeld</name>
    <message>
        <source>Zeichenfeld</source>
        <translation>Text field</translation>
    </message>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
</context>
<context>
    <name>TEEEDateiauswahl</name>
    <message>
        <source>Farbe</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Dateiname</source>
        <translation>File name</translation>
    </message>
</context>
<context>
    <name>TEEEEingang</name>
    <message>
        <source>Signaleingang</source>
        <translation>Signal input</translation>
    </message>
</context>
<context>
    <name>TEEEEingangUAuswahl</name>
    <message>
        <source>Eingang</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Zeigen</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>TEEEFarbe</name>
    <message>
        <source>Farbe</source>
        <translation>Color</translation>
    </message>
</context>
<context>
    <name>TEEEFont</name>
    <message>
        <source>Schriftart</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Größe</source>
        <translation>Size</translation>
    </message>
</context>
<context>
    <name>TEEEZeichenUAuswahl</name>
    <message>
        <source>Zeichenfeld</source>
        <translation>Text field</translation>
    </message>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
</context>
<context>
    <name>TEEEZeichenfeld</name>
    <message>
        <source>Zeichenfeld</source>
        <translation>Text field</translation>
    </message>
</context>
<context>
    <name>TPropertyEditorRegistry</name>
    <message>
        <source>EEInit in Unit uInit nicht aufgerufen!</source>
        <translation>EEInit not called in unit uInit!</translation>
    </message>
</context>
<context>
    <name>TRunSheet</name>
    <message>
        <source>Nach Vorne</source>
        <translation>Bring to Front</translation>
    </message>
    <message>
        <source>Nach Hinten</source>
        <translation>Send to Back</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Einfügen</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>uListings</name>
    <message>
        <source>Numerische Digitalanzeige</source>
        <translation>Numeric digital display</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Zeigen</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Einheit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>X =</source>
        <translation>X =</translation>
    </message>
    <message>
        <source>Y =</source>
        <translation>Y =</translation>
    </message>
    <message>
        <source>Abmaße</source>
        <translation>Dimensions</translation>
    </message>
    <message>
        <source>Breite</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Höhe</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>Nachkommastellen</source>
        <translation>Decimal places</translation>
    </message>
    <message>
        <source>Feste Kommastellen</source>
        <translation>Fixed decimals</translation>
    </message>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Schriftart</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Hintergrundfarbe</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>Rahmenfarbe</source>
        <translation>Frame color</translation>
    </message>
    <message>
        <source>Rahmenbreite</source>
        <translation>Frame width</translation>
    </message>
    <message>
        <source>Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten Berechnungsvorschrift bestimmt. Eingangswerte müssen als Zahlenwert (&quot;F&quot;) formatiert sein <byte value="xd"/>
Bsp: Eingang &quot;#5+1&quot; führt mit Befehl &quot;#5F12,3;&quot; zur Anzeige &quot;13,3&quot;</source>
        <translation>Shows as a number the value computed by the formula defined in Input. Input values must be formatted as numbers (&quot;F&quot;).<byte value="xd"/>
Example: with Input &quot;#5+1&quot; the command &quot;#5F12,3;&quot; shows &quot;13,3&quot;</translation>
    </message>
    <message>
        <source>Dateirekorder</source>
        <translation>File recorder</translation>
    </message>
    <message>
        <source>Dateiname</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Nummerierung</source>
        <translation>Numbering</translation>
    </message>
    <message>
        <source>Aufzeichnen</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Zeitstempel</source>
        <translation>Timestamp</translation>
    </message>
    <message>
        <source>Dateiformat</source>
        <translation>File format</translation>
    </message>
    <message>
        <source>csv-kompatibel</source>
        <translation>CSV compatible</translation>
    </message>
    <message>
        <source>Abtastperiode/Sek</source>
        <translation>Sample period/s</translation>
    </message>
    <message>
        <source>Zeitskala X</source>
        <translation>Time scale X</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Werteskala Y</source>
        <translation>Value scale Y</translation>
    </message>
    <message>
        <source>Skalenteilung</source>
        <translation>Scale divisions</translation>
    </message>
    <message>
        <source>Zeit X</source>
        <translation>Time X</translation>
    </message>
    <message>
        <source>Wert Y</source>
        <translation>Value Y</translation>
    </message>
    <message>
        <source>Kurvenhintergrund</source>
        <translation>Plot background</translation>
    </message>
    <message>
        <source>Zeitdiagramm</source>
        <translation>Time chart</translation>
    </message>
    <message>
        <source>Farbe Messkurve</source>
        <translation>Curve color</translation>
    </message>
    <message>
        <source>Zeichnet Zahlenwerte (&quot;F&quot;) auf, die sich aus der in Eingang definierten Berechnungsvorschrift bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in &quot;Abtastperiode&quot; (in Sekunden) aus dem internen Speicher, es ist keine Aktualisierung über den Eingang in gleichem Maße erforderlich.<byte value="xd"/>
Bsp: Eingang &quot;#5&quot; führt mit Befehl &quot;#5F12,3;&quot; zur Aufzeichnung von &quot;12,3&quot;</source>
        <translation>Records numeric values (&quot;F&quot;) computed by the formula defined in Input. Values are taken from internal memory at the interval set in &quot;Sample period&quot; (in seconds), so the input need not be updated at the same rate.<byte value="xd"/>
Example: with Input &quot;#5&quot; the command &quot;#5F12,3;&quot; records &quot;12,3&quot;</translation>
    </message>
    <message>
        <source>Mehrfach-Zeitdiagramm</source>
        <translation>Multi-curve time chart</translation>
    </message>
    <message>
        <source>Eingang Kanal %1</source>
        <translation>Input channel %1</translation>
    </message>
    <message>
        <source>Farbe Messkurve %1</source>
        <translation>Curve color %1</translation>
    </message>
    <message>
        <source>Aufzeichnung in gleicher Weise wie Zeitdiagramm, jedoch mit vier Kurven, die sich aus der jeweiligen Formel bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in &quot;Abtastperiode&quot; (in Sekunden).<byte value="xd"/>
Bsp: Eingang &quot;#5&quot; führt mit Befehl &quot;#5F12,3;&quot; zur Aufzeichnung von &quot;12,3&quot;</source>
        <translation>Records like the time chart, but with four curves, each computed by its own formula. Values are recorded at the interval set in &quot;Sample period&quot; (in seconds).<byte value="xd"/>
Example: with Input &quot;#5&quot; the command &quot;#5F12,3;&quot; records &quot;12,3&quot;</translation>
    </message>
    <message>
        <source>Analoganzeige horizontal</source>
        <translation>Horizontal analog gauge</translation>
    </message>
    <message>
        <source>Skalenbeschriftung</source>
        <translation>Scale labels</translation>
    </message>
    <message>
        <source>Skalenbereich</source>
        <translation>Scale range</translation>
    </message>
    <message>
        <source>Teilung</source>
        <translation>Divisions</translation>
    </message>
    <message>
        <source>Feinteilung</source>
        <translation>Subdivisions</translation>
    </message>
    <message>
        <source>Skalenstärke</source>
        <translation>Scale thickness</translation>
    </message>
    <message>
        <source>Fein</source>
        <translation>Fine</translation>
    </message>
    <message>
        <source>Zeigerfarbe</source>
        <translation>Needle color</translation>
    </message>
    <message>
        <source>Skalenfarbe</source>
        <translation>Scale color</translation>
    </message>
    <message>
        <source>Skalenhintergrund</source>
        <translation>Scale background</translation>
    </message>
    <message>
        <source>Zeigt Zahlenwert, der sich aus der in Eingang definierten Berechnungsvorschrift bestimmt, auf einer Analogskala an. Eingangswerte müssen als Zahlenwert (&quot;F&quot;) formatiert sein <byte value="xd"/>
Bsp: Eingang &quot;#5&quot; führt mit Befehl &quot;#5F12;&quot; zur Darstellung des Wertes &quot;12&quot; auf der Skala.</source>
        <translation>Shows the value computed by the formula defined in Input on an analog scale. Input values must be formatted as numbers (&quot;F&quot;).<byte value="xd"/>
Example: with Input &quot;#5&quot; the command &quot;#5F12;&quot; shows the value &quot;12&quot; on the scale.</translation>
    </message>
    <message>
        <source>Fernanzeige</source>
        <translation>Remote display</translation>
    </message>
    <message>
        <source>Zeigt Zeichenfolge (&quot;S&quot;) an, die über den in Signaleingang definierten Kanal eingeht.<byte value="xd"/>
Bsp: Mit Eingang &quot;#5&quot; erscheint die Anzeige &quot;Eins&quot; beim Befehl &quot;#5SEins;&quot;</source>
        <translation>Shows the string (&quot;S&quot;) received on the channel defined in Signal input.<byte value="xd"/>
Example: with Input &quot;#5&quot; the command &quot;#5SEins;&quot; shows &quot;Eins&quot;</translation>
    </message>
    <message>
        <source>Zeichenausgabe</source>
        <translation>Text output</translation>
    </message>
    <message>
        <source>Farbe Schriftfeld</source>
        <translation>Text field color</translation>
    </message>
    <message>
        <source>Sendet beliebige im Textfeld eingegebene Zeichenfolge an den in Signalausgang angegebenen Kanal.<byte value="xd"/>
Bsp: Zeichenfolge &quot;Test12&quot; und Ausgang &quot;#5&quot; resultiert in Ausgabe &quot;#5STest12;&quot;</source>
        <translation>Sends any string typed into the text field to the channel given in Signal output.<byte value="xd"/>
Example: the string &quot;Test12&quot; with Output &quot;#5&quot; sends &quot;#5STest12;&quot;</translation>
    </message>
    <message>
        <source>Taster</source>
        <translation>Push button</translation>
    </message>
    <message>
        <source>Ein-Aus-Signal</source>
        <translation>On-off signal</translation>
    </message>
    <message>
        <source>Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (&quot;F&quot;). Im Modus &quot;Ein-Aus-Signal&quot; wird beim Durchdrücken des Tasters der Wert 1 und beim Loslassen der Wert 0 gesendet.<byte value="xd"/>
Bsp: Mit Ausgang &quot;#5&quot; erzeugt ein Drücken den Befehl &quot;#5F1;&quot;</source>
        <translation>Sends the value 1 as a number (&quot;F&quot;) when the button is pressed. In &quot;On-off signal&quot; mode, pressing the button down sends 1 and releasing it sends 0.<byte value="xd"/>
Example: with Output &quot;#5&quot; a press sends the command &quot;#5F1;&quot;</translation>
    </message>
    <message>
        <source>LED-Anzeige</source>
        <translation>LED indicator</translation>
    </message>
    <message>
        <source>Leuchtfarbe</source>
        <translation>Light color</translation>
    </message>
    <message>
        <source>Einzelne LED. Leuchtet bei Eingangswerten größer 0,5 und ist sonst dunkel. Beispiel bei Eingang #5: #5F1; bringt LED zum Leuchten, #5F0; schaltet LED aus. Anzeige wird direkt übernommen und sollte daher nicht übertrieben oft aktualisiert werden.</source>
        <translation>A single LED. Lights for input values greater than 0.5 and is dark otherwise. Example with Input #5: #5F1; lights the LED, #5F0; turns it off. Each value is shown at once, so the LED should not be updated excessively often.</translation>
    </message>
</context>
</TS>
