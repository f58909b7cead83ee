<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="de_DE">
<context>
    <name>TAppContext</name>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Nachr.</source>
        <translation>msg</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4 unverstanden</source>
        <translation>%1: %2, %3, %4 malformed</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4 nicht verstanden, %5 nicht gesendet</source>
        <translation>%1: %2, %3, %4 not understood, %5 not sent</translation>
    </message>
    <message>
        <source>Verworfen: %1 (Konsole/Terminal %2, Dateischreiber %3, nicht gesendet %4)</source>
        <translation>Dropped: %1 (console/terminal %2, file recorders %3, not sent %4)</translation>
    </message>
    <message>
        <source>%1; %2 verworfen</source>
        <translation>%1; %2 dropped</translation>
    </message>
    <message>
        <source>%1 (warte seit %2)</source>
        <translation>%1 (waiting since %2)</translation>
    </message>
    <message>
        <source>Seither neu versucht:</source>
        <translation>Tried again since:</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4 unverstanden, %5 vom System verworfen</source>
        <translation>%1: %2, %3, %4 malformed, %5 dropped by the system</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4 nicht verstanden, %5 nicht gesendet, %6 vom System verworfen</source>
        <translation>%1: %2, %3, %4 not understood, %5 not sent, %6 dropped by the system</translation>
    </message>
    <message>
        <source>Verworfen: %1 (Konsole/Terminal %2, Dateischreiber %3, nicht gesendet %4, vom System %5)</source>
        <translation>Dropped: %1 (console/terminal %2, file recorders %3, not sent %4, by the system %5)</translation>
    </message>
    <message>
        <source>Diagramme: %1 von %2</source>
        <translation>Charts: %1 of %2</translation>
    </message>
</context>
<context>
    <name>TChartView</name>
    <message>
        <source>Kurve %1</source>
        <translation>Curve %1</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Angehalten</source>
        <translation>Paused</translation>
    </message>
</context>
<context>
    <name>TConsoleSheet</name>
    <message>
        <source>Konsole</source>
        <translation>Console</translation>
    </message>
</context>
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
    <name>TEEEintrag</name>
    <message>
        <source>Eigenschaft ändern</source>
        <translation>Change property</translation>
    </message>
    <message>
        <source>„%1“ ändern</source>
        <translation>Change “%1”</translation>
    </message>
</context>
<context>
    <name>TEditPanel</name>
    <message>
        <source>Rückgängig: %1</source>
        <translation>Undo: %1</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Wiederholen: %1</source>
        <translation>Redo: %1</translation>
    </message>
    <message>
        <source>Wiederholen</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Einfügen</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Duplizieren</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>%1 hinzufügen</source>
        <translation>Add %1</translation>
    </message>
    <message>
        <source>Nach Vorne</source>
        <translation>Bring to Front</translation>
    </message>
    <message>
        <source>Nach Hinten</source>
        <translation>Send to Back</translation>
    </message>
    <message>
        <source>Verschieben</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Ausrichten</source>
        <translation>Align</translation>
    </message>
    <message>
        <source>Gleichmäßig verteilen</source>
        <translation>Distribute evenly</translation>
    </message>
    <message>
        <source>Gleiche Größe</source>
        <translation>Same size</translation>
    </message>
    <message>
        <source>Gleiche Breite</source>
        <translation>Same width</translation>
    </message>
    <message>
        <source>Gleiche Höhe</source>
        <translation>Same height</translation>
    </message>
    <message>
        <source>Größe ändern</source>
        <translation>Resize</translation>
    </message>
</context>
<context>
    <name>TFileHandling</name>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Speichern unter</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>Pultora Projekt|*.pult|</source>
        <translation>Pultora project|*.pult|</translation>
    </message>
    <message>
        <source>Pultora Projekt|*.pult</source>
        <translation>Pultora project|*.pult</translation>
    </message>
    <message>
        <source>Fehler beim Öffnen der Datei.</source>
        <translation>The file could not be opened.</translation>
    </message>
    <message>
        <source>Änderungen an „%1“ speichern?</source>
        <translation>Save changes to “%1”?</translation>
    </message>
    <message>
        <source>Änderungen am Projekt speichern?</source>
        <translation>Save changes to the project?</translation>
    </message>
    <message>
        <source>„%1“ wird gespeichert, der Datenträger antwortet nicht.
„Nicht mehr warten“ lässt das Projekt ungespeichert; die alte Datei bleibt.</source>
        <translation>Saving “%1”: the disk is not responding.
“Stop waiting” leaves the project unsaved; the old file stays as it was.</translation>
    </message>
    <message>
        <source>„%1“ wird gelesen, der Datenträger antwortet nicht.
„Nicht mehr warten“ lässt das geöffnete Projekt, wie es ist.</source>
        <translation>Reading “%1”: the disk is not responding.
“Stop waiting” leaves the open project as it is.</translation>
    </message>
    <message>
        <source>Fehler beim Speichern: %1.</source>
        <translation>Error while saving: %1.</translation>
    </message>
    <message>
        <source>„%1“ ist leer – ein leeres Projekt wurde geöffnet.</source>
        <translation>“%1” is empty – an empty project was opened.</translation>
    </message>
</context>
<context>
    <name>TFormAbout</name>
    <message>
        <source>Über Pultora</source>
        <translation>About Pultora</translation>
    </message>
    <message>
        <source>Pultora V0.36 (Vorversion)</source>
        <translation>Pultora V0.36 (pre-release)</translation>
    </message>
    <message>
        <source>Version: V0.36
Datum: 12.03.2016

Lizenz
Pultora darf kostenlos benutzt werden. Wer das Programm weitergibt, gibt es
vollständig und zusammen mit diesen Hinweisen weiter.

Haftung
Das Programm wird so bereitgestellt, wie es ist, ohne jede Gewähr für
Richtigkeit, Vollständigkeit oder Eignung für einen bestimmten Zweck.
Für Schäden an Geräten, Anlagen oder Daten, die aus seiner Benutzung
entstehen, wird keine Haftung übernommen. Angezeigte Messwerte ersetzen
keine geeichte Messung; sicherheitsrelevante Vorgänge dürfen nicht allein
von dieser Anzeige abhängen.

Autoren
Geschrieben von den Entwicklern von Pultora. Fehlerberichte und Wünsche
sind willkommen.</source>
        <translation>Version: V0.36
Date: 2016-03-12

License
Pultora may be used free of charge. Whoever passes the program on passes it on
complete and together with these notes.

Liability
The program is provided as is, without any warranty of correctness,
completeness or fitness for a particular purpose.
No liability is accepted for damage to devices, plants or data arising
from its use. Values shown do not replace a calibrated measurement;
safety-relevant operations must not depend on this display alone.

Authors
Written by the developers of Pultora. Bug reports and suggestions
are welcome.</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TInstrumentKind</name>
    <message>
        <source>Analoganzeige</source>
        <translation>analog gauge</translation>
    </message>
    <message>
        <source>Digitalanzeige</source>
        <translation>digital display</translation>
    </message>
    <message>
        <source>Zeitdiagramm</source>
        <translation>time chart</translation>
    </message>
    <message>
        <source>Mehrfachzeitdiagramm</source>
        <translation>multi-curve chart</translation>
    </message>
    <message>
        <source>Fernanzeige</source>
        <translation>remote display</translation>
    </message>
    <message>
        <source>Zeichenausgabe</source>
        <translation>text output</translation>
    </message>
    <message>
        <source>Taster</source>
        <translation>push button</translation>
    </message>
    <message>
        <source>Leuchtdiode</source>
        <translation>LED</translation>
    </message>
    <message>
        <source>Dateischreiber</source>
        <translation>file recorder</translation>
    </message>
</context>
<context>
    <name>TInterfaceSheet</name>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Gerade</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Ungerade</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Markierung</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>Leerzeichen</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>UDP Socket zum Senden</source>
        <translation>UDP socket for sending</translation>
    </message>
    <message>
        <source>Serielle Schnittstelle</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Baudrate</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Datenbit</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>Parität</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Stoppbit</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>Verfügbare Schnittstellen</source>
        <translation>Available ports</translation>
    </message>
    <message>
        <source>Doppelklick: als Port übernehmen</source>
        <translation>Double-click: use as port</translation>
    </message>
    <message>
        <source>Aktualisieren</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Fluss</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>Flusssteuerung</source>
        <translation>Flow control</translation>
    </message>
    <message>
        <source>Leitungen</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>Zustand der Leitung während der Verbindung</source>
        <translation>State of the line while connected</translation>
    </message>
    <message>
        <source>UDP Socket</source>
        <translation>UDP socket</translation>
    </message>
    <message>
        <source>Eigene Adresse</source>
        <translation>Local address</translation>
    </message>
    <message>
        <source>IP-Adresse</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>Gegenstelle</source>
        <translation>Remote station</translation>
    </message>
    <message>
        <source>TCP-Verbindung</source>
        <translation>TCP connection</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Rechnername, IPv4- oder IPv6-Adresse</source>
        <translation>Host name, IPv4 or IPv6 address</translation>
    </message>
    <message>
        <source>Keine Schnittstellen verfügbar</source>
        <translation>No ports available</translation>
    </message>
    <message>
        <source>Schnittstelle ändern</source>
        <translation>Change port</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>2,5 Hz</source>
        <translation>2.5 Hz</translation>
    </message>
    <message>
        <source>10 Hz</source>
        <translation>10 Hz</translation>
    </message>
    <message>
        <source>30 Hz</source>
        <translation>30 Hz</translation>
    </message>
    <message>
        <source>60 Hz</source>
        <translation>60 Hz</translation>
    </message>
    <message>
        <source>Neu (Strg+N)</source>
        <translation>New (Ctrl+N)</translation>
    </message>
    <message>
        <source>Öffnen (Strg+O)
Rechtsklick: zuletzt geöffnete Projekte</source>
        <translation>Open (Ctrl+O)
Right-click: recently opened projects</translation>
    </message>
    <message>
        <source>Speichern unter (Strg+Umschalt+S)</source>
        <translation>Save As (Ctrl+Shift+S)</translation>
    </message>
    <message>
        <source>Speichern (Strg+S)</source>
        <translation>Save (Ctrl+S)</translation>
    </message>
    <message>
        <source>Über Pultora (F1)</source>
        <translation>About Pultora (F1)</translation>
    </message>
    <message>
        <source>Getrennt</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>%1 – Pultora</source>
        <translation>%1 – Pultora</translation>
    </message>
    <message>
        <source>Keine zuletzt geöffneten Projekte</source>
        <translation>No recently opened projects</translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>Verbinden</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Trennen</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Instrumente</source>
        <translation>Instruments</translation>
    </message>
    <message>
        <source>Werte löschen</source>
        <translation>Reset values</translation>
    </message>
    <message>
        <source>Manuelle Befehle</source>
        <translation>Manual commands</translation>
    </message>
    <message>
        <source>Eingang</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Ausgang</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Anzeige</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>Kompilierstatus</source>
        <translation>Compile status</translation>
    </message>
    <message>
        <source>Bildrate</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>Verbindung</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Automatisch neu verbinden</source>
        <translation>Reconnect automatically</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Instrumente Hinzufügen</source>
        <translation>Add instruments</translation>
    </message>
    <message>
        <source>+ Analoganzeige</source>
        <translation>+ Analog gauge</translation>
    </message>
    <message>
        <source>+ Digitalanzeige</source>
        <translation>+ Digital display</translation>
    </message>
    <message>
        <source>+ Zeitdiagramm</source>
        <translation>+ Time chart</translation>
    </message>
    <message>
        <source>+ Mehrfachzeitdia</source>
        <translation>+ Multi-curve chart</translation>
    </message>
    <message>
        <source>+ Fernanzeige</source>
        <translation>+ Remote display</translation>
    </message>
    <message>
        <source>+ Zeichenausgabe</source>
        <translation>+ Text output</translation>
    </message>
    <message>
        <source>+ Taster</source>
        <translation>+ Push button</translation>
    </message>
    <message>
        <source>+ Leuchtdiode</source>
        <translation>+ LED</translation>
    </message>
    <message>
        <source>+ Dateischreiber</source>
        <translation>+ File recorder</translation>
    </message>
    <message>
        <source>Aktion</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Konsole aktiv</source>
        <translation>Console active</translation>
    </message>
    <message>
        <source>Anzeige Löschen</source>
        <translation>Clear display</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die 
über Kanal 0 eingehen. Kanal 0 ist reserviert für die Konsole.
Zeilenumbrüche werden mit &quot;\n&quot; erzeugt.
Bsp: &quot;#0F12,3;&quot; (=&quot;12,3&quot;) oder &quot;#0SEins\n;&quot; (=&quot;Eins&quot; mit Umbruch)</source>
        <translation>When active, the console shows all values and strings that arrive 
on channel 0. Channel 0 is reserved for the console.
Line breaks are made with &quot;\n&quot;.
E.g.: &quot;#0F12,3;&quot; (=&quot;12,3&quot;) or &quot;#0SEins\n;&quot; (=&quot;Eins&quot; with a line break)</translation>
    </message>
    <message>
        <source>Terminal aktiv</source>
        <translation>Terminal active</translation>
    </message>
    <message>
        <source>Wenn aktiviert, zeigt das Terminal alle eingehenden Zeichen jener 
Schnittstelle an, welche in der Schnittstellenliste an erster Stelle steht.
Gültige Befehle werden im rechten Fenster aufgelistet.
Das &apos;x&apos; zeigt an, dass der Befehl an ein Instrument weitergeleitet wurde.</source>
        <translation>When active, the terminal shows all characters arriving on the 
interface that stands first in the interface list.
Valid commands are listed in the right-hand window.
The &apos;x&apos; shows that the command was passed on to an instrument.</translation>
    </message>
    <message>
        <source>Schnittstelle Hinzufügen</source>
        <translation>Add interface</translation>
    </message>
    <message>
        <source>Serielle</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>UDP-Verbindung</source>
        <translation>UDP connection</translation>
    </message>
    <message>
        <source>TCP-Verbindung</source>
        <translation>TCP connection</translation>
    </message>
    <message>
        <source>Es können mehrere Schnittstellen eingerichtet werden. Diese müssen 
allerdings auch verfügbar sein, sonst wird keine der Verbindungen 
aufgebaut.</source>
        <translation>Several interfaces can be set up. All of them must be available, 
however, or none of the connections is established.</translation>
    </message>
    <message>
        <source>Verbinden...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Verbunden</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Getrennt – warte auf Gerät</source>
        <translation>Disconnected – waiting for device</translation>
    </message>
    <message>
        <source>Nicht gesendet: zu lang (%1 Bytes, höchstens %2; Umlaute und € zählen mehrfach)</source>
        <translation>Not sent: too long (%1 bytes, at most %2; umlauts and € count more than once)</translation>
    </message>
    <message>
        <source>Geht ein Gerät an einer seriellen Schnittstelle oder einer TCP-Verbindung verloren, wird jede Sekunde neu verbunden, bis es wieder da ist. UDP hat keine Verbindung, die verloren gehen kann.</source>
        <translation>If the device of a serial port or a TCP connection is lost, a reconnect is tried every second until it is back. UDP has no connection that could be lost.</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Wiederholen</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Raster</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>Zeigt das Raster und richtet Instrumente beim Ziehen daran aus</source>
        <translation>Shows the grid and snaps instruments to it while dragging</translation>
    </message>
    <message>
        <source>Rückgängig: %1</source>
        <translation>Undo: %1</translation>
    </message>
    <message>
        <source>Wiederholen: %1</source>
        <translation>Redo: %1</translation>
    </message>
    <message>
        <source>Schnittstelle entfernen</source>
        <translation>Remove port</translation>
    </message>
    <message>
        <source>Schnittstelle hinzufügen</source>
        <translation>Add port</translation>
    </message>
    <message>
        <source>Speicher für Diagramme</source>
        <translation>Memory for charts</translation>
    </message>
    <message>
        <source>Wie viel Speicher die Punkte aller Zeitdiagramme zusammen belegen dürfen, in MiB oder GiB; leer oder 0: ein Viertel des Arbeitsspeichers. Ist er voll, gehen die ältesten Punkte aller Diagramme zuerst, jedes Diagramm behält seine neueste Seite.</source>
        <translation>How much memory the points of all time charts may take together, in MiB or GiB; empty or 0: a quarter of the main memory. When it is full, the oldest points of all charts go first; every chart keeps its newest page.</translation>
    </message>
    <message>
        <source>%1 ist keine Speichergröße: bitte etwa 512 MiB oder 4 GiB eingeben, leer für den Standard</source>
        <translation>%1 is not a memory size: enter, for example, 512 MiB or 4 GiB, or nothing for the default</translation>
    </message>
    <message>
        <source>Standard: %1</source>
        <translation>Default: %1</translation>
    </message>
</context>
<context>
    <name>TPBCom</name>
    <message>
        <source>Serielle Schnittstelle</source>
        <translation>Serial port</translation>
    </message>
</context>
<context>
    <name>TPBTCP</name>
    <message>
        <source>TCP-Verbindung</source>
        <translation>TCP connection</translation>
    </message>
</context>
<context>
    <name>TPBUDP</name>
    <message>
        <source>IP/UDP Socket</source>
        <translation>IP/UDP socket</translation>
    </message>
</context>
<context>
    <name>TPXButton</name>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>TPXFileRec</name>
    <message>
        <source>%1: Fehler: %2 (%3)</source>
        <translation>%1: Error: %2 (%3)</translation>
    </message>
    <message>
        <source>frühere Aufzeichnung nicht umbenannt (%1), neue Werte angehängt</source>
        <translation>earlier recording not renamed (%1), new values appended</translation>
    </message>
    <message>
        <source>Fehler: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>%1 Werte verloren (Puffer voll)</source>
        <translation>%1 values lost (buffer full)</translation>
    </message>
    <message>
        <source>%1 Werte nicht in die Datei geschrieben</source>
        <translation>%1 values not written to the file</translation>
    </message>
    <message>
        <source>Frühere Aufzeichnung behalten als %1</source>
        <translation>Earlier recording kept as %1</translation>
    </message>
    <message>
        <source>Frühere Aufzeichnung nicht umbenannt (%1), neue Werte angehängt</source>
        <translation>Earlier recording not renamed (%1), new values appended</translation>
    </message>
    <message>
        <source>%1: Fehler: %2 (%3), Aufzeichnung fortgesetzt %4</source>
        <translation>%1: Error: %2 (%3), recording resumed %4</translation>
    </message>
    <message>
        <source>Aufzeichnung fortgesetzt %1</source>
        <translation>Recording resumed %1</translation>
    </message>
</context>
<context>
    <name>TPXRemoteLabel</name>
    <message>
        <source>leer</source>
        <translation>empty</translation>
    </message>
</context>
<context>
    <name>TPXTimeChartBase</name>
    <message>
        <source>Daten speichern</source>
        <translation>Save data</translation>
    </message>
    <message>
        <source>Fehler beim Speichern: %1.</source>
        <translation>Error while saving: %1.</translation>
    </message>
    <message>
        <source>Zeitdiagramm</source>
        <translation>Time chart</translation>
    </message>
    <message>
        <source>Bild speichern</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>PNG-Bild (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>CSV-Datei (*.csv);;Alle Dateien (*)</source>
        <translation>CSV file (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>Bild speichern…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <source>Daten speichern…</source>
        <translation>Save data…</translation>
    </message>
    <message>
        <source>Anhalten</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Legende</source>
        <translation>Legend</translation>
    </message>
    <message>
        <source>Daten werden gespeichert…</source>
        <translation>Saving data…</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Datenexport (%1)</source>
        <translation>Data export (%1)</translation>
    </message>
    <message>
        <source>Datenexport „%1“ (%2)</source>
        <translation>Data export “%1” (%2)</translation>
    </message>
    <message>
        <source>abgebrochen, schreibt noch, der Datenträger antwortet seit %1 nicht</source>
        <translation>cancelled, still writing, the disk has not responded since %1</translation>
    </message>
</context>
<context>
    <name>TPropertyEditorRegistry</name>
    <message>
        <source>EEInit in Unit uInit nicht aufgerufen!</source>
        <translation>EEInit not called in unit uInit!</translation>
    </message>
    <message>
        <source>%1 Instrumente markiert</source>
        <translation>%1 instruments marked</translation>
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
    <message>
        <source>Ausrichten</source>
        <translation>Align</translation>
    </message>
    <message>
        <source>Gleichmäßig verteilen</source>
        <translation>Distribute evenly</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Rechts</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>Oben</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Unten</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Horizontal zentriert</source>
        <translation>Centred horizontally</translation>
    </message>
    <message>
        <source>Vertikal zentriert</source>
        <translation>Centred vertically</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontally</translation>
    </message>
    <message>
        <source>Vertikal</source>
        <translation>Vertically</translation>
    </message>
    <message>
        <source>Gleiche Breite</source>
        <translation>Same width</translation>
    </message>
    <message>
        <source>Gleiche Höhe</source>
        <translation>Same height</translation>
    </message>
    <message>
        <source>Gleiche Größe</source>
        <translation>Same size</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Wiederholen</source>
        <translation>Redo</translation>
    </message>
</context>
<context>
    <name>TTerminalSheet</name>
    <message>
        <source>Gefilterte Befehle</source>
        <translation>Filtered commands</translation>
    </message>
    <message>
        <source>verarbeitet</source>
        <translation>processed</translation>
    </message>
</context>
<context>
    <name>uChartExport</name>
    <message>
        <source>Empfänger hat die Verbindung beendet</source>
        <translation>Receiver closed the connection</translation>
    </message>
</context>
<context>
    <name>uComLine</name>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>uComPort</name>
    <message>
        <source>Gerät nicht gefunden</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Gerät wird von einem anderen Programm benutzt</source>
        <translation>Device is in use by another program</translation>
    </message>
    <message>
        <source>Gerät lässt sich nicht öffnen (%1)</source>
        <translation>Device cannot be opened (%1)</translation>
    </message>
    <message>
        <source>Datenbit %1 nicht möglich</source>
        <translation>%1 data bits not possible</translation>
    </message>
    <message>
        <source>Parität %1 nicht möglich</source>
        <translation>Parity %1 not possible</translation>
    </message>
    <message>
        <source>Stoppbit-Code %1 nicht möglich</source>
        <translation>Stop bit code %1 not possible</translation>
    </message>
    <message>
        <source>Baudrate %1 nicht möglich</source>
        <translation>Baud rate %1 not possible</translation>
    </message>
    <message>
        <source>Flusssteuerung %1 nicht möglich</source>
        <translation>Flow control %1 not possible</translation>
    </message>
    <message>
        <source>Flusssteuerung %1 nicht möglich (%2)</source>
        <translation>Flow control %1 not possible (%2)</translation>
    </message>
    <message>
        <source>Baudrate %1 nicht möglich (das Gerät läuft mit %2)</source>
        <translation>Baud rate %1 not possible (the device runs at %2)</translation>
    </message>
    <message>
        <source>DTR lässt sich nicht ausschalten (%1)</source>
        <translation>DTR cannot be switched off (%1)</translation>
    </message>
    <message>
        <source>RTS lässt sich nicht ausschalten (%1)</source>
        <translation>RTS cannot be switched off (%1)</translation>
    </message>
    <message>
        <source>1 Nachricht verworfen – die Leitung nahm sie nicht an</source>
        <translation>1 message dropped – the line did not take it</translation>
    </message>
    <message>
        <source>%1 Nachrichten verworfen – die Leitung nahm sie nicht an</source>
        <translation>%1 messages dropped – the line did not take them</translation>
    </message>
    <message>
        <source>1 Nachricht beim Trennen abgeschnitten – die Leitung nahm den Rest nicht an</source>
        <translation>1 message cut off at disconnect – the line did not take the rest</translation>
    </message>
    <message>
        <source>%1 Nachrichten beim Trennen abgeschnitten – die Leitung nahm den Rest nicht an</source>
        <translation>%1 messages cut off at disconnect – the line did not take the rest</translation>
    </message>
    <message>
        <source>Keine Berechtigung – der Benutzer muss Mitglied der Gruppe „dialout“ sein</source>
        <translation>No permission – the user must be a member of the group “dialout”</translation>
    </message>
    <message>
        <source>Verbindung verloren – Gerät nicht mehr vorhanden</source>
        <translation>Connection lost – device no longer present</translation>
    </message>
</context>
<context>
    <name>uFileHandling</name>
    <message>
        <source>Die Datei existiert nicht.</source>
        <translation>The file does not exist.</translation>
    </message>
    <message>
        <source>Das ist ein Ordner.</source>
        <translation>That is a folder.</translation>
    </message>
    <message>
        <source>Das ist keine gewöhnliche Datei.</source>
        <translation>That is not a regular file.</translation>
    </message>
    <message>
        <source>Keine Leseberechtigung.</source>
        <translation>No permission to read.</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Speichern unter</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>Die Datei kann nicht gelesen werden.</source>
        <translation>The file cannot be read.</translation>
    </message>
    <message>
        <source>Die Datei enthält kein Pultora-Projekt.</source>
        <translation>The file does not contain a Pultora project.</translation>
    </message>
    <message>
        <source>Die Datei ist zu groß für ein Pultora-Projekt.</source>
        <translation>The file is too large for a Pultora project.</translation>
    </message>
    <message>
        <source>Nicht mehr warten</source>
        <translation>Stop waiting</translation>
    </message>
</context>
<context>
    <name>uFileRecCore</name>
    <message>
        <source>Datei oder Verzeichnis fehlt</source>
        <translation>File or directory missing</translation>
    </message>
    <message>
        <source>Pfad führt durch eine Datei</source>
        <translation>Path leads through a file</translation>
    </message>
    <message>
        <source>Name ist ein Verzeichnis</source>
        <translation>Name is a directory</translation>
    </message>
    <message>
        <source>keine Berechtigung</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>Datenträger schreibgeschützt</source>
        <translation>Disk is write-protected</translation>
    </message>
    <message>
        <source>Datenträger voll</source>
        <translation>Disk full</translation>
    </message>
    <message>
        <source>Datei zu groß</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>Name zu lang</source>
        <translation>Name too long</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>kein Empfänger</source>
        <translation>no receiver</translation>
    </message>
    <message>
        <source>Empfänger hat die Verbindung geschlossen</source>
        <translation>Receiver closed the connection</translation>
    </message>
    <message>
        <source>zu viele offene Dateien</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>Name schon vergeben</source>
        <translation>Name already taken</translation>
    </message>
    <message>
        <source>Datei wurde gelöscht</source>
        <translation>File was deleted</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; kann nicht angelegt werden: %2</source>
        <translation>File &quot;%1&quot; cannot be created: %2</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; kann nicht zum Anhängen geöffnet werden: %2</source>
        <translation>File &quot;%1&quot; cannot be opened for appending: %2</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; kann nicht geschrieben werden: %2</source>
        <translation>File &quot;%1&quot; cannot be written: %2</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; ist nicht mehr vorhanden: %2</source>
        <translation>File &quot;%1&quot; no longer exists: %2</translation>
    </message>
</context>
<context>
    <name>uInit</name>
    <message>
        <source>LastError:%1</source>
        <translation>Last error: %1</translation>
    </message>
    <message>
        <source>Ausführen</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Konsole</source>
        <translation>Console</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>Schnittstelle</source>
        <translation>Interface</translation>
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
<context>
    <name>uPXFileRec</name>
    <message>
        <source>am %1 um %2</source>
        <translation>on %1 at %2</translation>
    </message>
    <message>
        <source>schreibt noch, der Datenträger antwortet seit %1 um %2 nicht</source>
        <translation>still writing, the disk has not answered since %1 at %2</translation>
    </message>
    <message>
        <source>1 Wert verloren</source>
        <translation>1 value lost</translation>
    </message>
    <message>
        <source>%1 Werte verloren</source>
        <translation>%1 values lost</translation>
    </message>
    <message>
        <source>Dateischreiber (%1)</source>
        <translation>File recorder (%1)</translation>
    </message>
    <message>
        <source>Dateischreiber &quot;%1&quot; (%2)</source>
        <translation>File recorder &quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>%1 (Rekorder schon entfernt)</source>
        <translation>%1 (recorder already removed)</translation>
    </message>
    <message>
        <source>Schreibt eingehende numerische Werte in Datei. Optional können die Werte durchnummeriert werden und/oder mit einem Zeitstempel (in Sekunden) versehen werden. Nach dem Öffnen des Projekts und nach &quot;Werte zurücksetzen&quot; wird die Datei überschrieben. Ansonsten werden bei mehrmaligem Verbinden die Werte jeweils angehängt.<byte value="xd"/>Die Option &quot;csv-kompatibel&quot; ermöglicht eine Spaltentrennung beim Öffnen der Datei mit Tabellenkalkulationen.</source>
        <translation>Writes incoming numeric values to a file. Optionally the values can be numbered and/or given a time stamp (in seconds). After the project is opened and after &quot;Reset values&quot; the file is overwritten. Otherwise the values are appended on each further connect.<byte value="xd"/>The option &quot;csv compatible&quot; lets spreadsheets split the values into columns when they open the file.</translation>
    </message>
</context>
<context>
    <name>uSaveName</name>
    <message>
        <source>„%1“ existiert bereits.
Soll die Datei ersetzt werden?</source>
        <translation>“%1” already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>uTCPPort</name>
    <message>
        <source>Verbindung abgelehnt</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>Keine Antwort von %1</source>
        <translation>No answer from %1</translation>
    </message>
    <message>
        <source>Gegenstelle %1 nicht erreichbar</source>
        <translation>Remote station %1 not reachable</translation>
    </message>
    <message>
        <source>Netz der Gegenstelle %1 nicht erreichbar</source>
        <translation>Network of remote station %1 not reachable</translation>
    </message>
    <message>
        <source>Adresse %1 nicht verwendbar</source>
        <translation>Address %1 not usable</translation>
    </message>
    <message>
        <source>Verbindung zu %1 nicht erlaubt</source>
        <translation>Connection to %1 not permitted</translation>
    </message>
    <message>
        <source>Verbindung fehlgeschlagen (%1)</source>
        <translation>Connection failed (%1)</translation>
    </message>
    <message>
        <source>Socket nicht verfügbar (%1)</source>
        <translation>Socket not available (%1)</translation>
    </message>
    <message>
        <source>Keine Adresse der Gegenstelle angegeben</source>
        <translation>No remote address given</translation>
    </message>
    <message>
        <source>Kein Port der Gegenstelle angegeben</source>
        <translation>No remote port given</translation>
    </message>
    <message>
        <source>„%1“ ist keine gültige Portnummer der Gegenstelle</source>
        <translation>“%1” is not a valid remote port number</translation>
    </message>
    <message>
        <source>Name „%1“ nicht auflösbar (keine Antwort)</source>
        <translation>Name “%1” cannot be resolved (no answer)</translation>
    </message>
    <message>
        <source>Name „%1“ nicht auflösbar</source>
        <translation>Name “%1” cannot be resolved</translation>
    </message>
    <message>
        <source>Verbindung verloren – Gegenstelle hat die Verbindung zurückgesetzt</source>
        <translation>Connection lost – the remote station reset the connection</translation>
    </message>
    <message>
        <source>Verbindung verloren – Gegenstelle hat die Verbindung beendet</source>
        <translation>Connection lost – the remote station closed the connection</translation>
    </message>
    <message>
        <source>Keine Gegenstelle angegeben</source>
        <translation>No remote station given</translation>
    </message>
</context>
<context>
    <name>uTermSheet</name>
    <message>
        <source>… %1 Einträge ausgelassen …</source>
        <translation>… %1 entries skipped …</translation>
    </message>
</context>
<context>
    <name>uUDPPort</name>
    <message>
        <source>Name „%1“ nicht auflösbar (keine Antwort)</source>
        <translation>Name “%1” cannot be resolved (no answer)</translation>
    </message>
    <message>
        <source>Name „%1“ nicht auflösbar</source>
        <translation>Name “%1” cannot be resolved</translation>
    </message>
    <message>
        <source>Socket nicht verfügbar (%1)</source>
        <translation>Socket not available (%1)</translation>
    </message>
    <message>
        <source>Adresse %1 gehört nicht zu diesem Rechner</source>
        <translation>Address %1 does not belong to this computer</translation>
    </message>
    <message>
        <source>Port %1 ist schon belegt</source>
        <translation>Port %1 is already in use</translation>
    </message>
    <message>
        <source>Keine Berechtigung für Port %1</source>
        <translation>No permission for port %1</translation>
    </message>
    <message>
        <source>Binden fehlgeschlagen (%1)</source>
        <translation>Binding failed (%1)</translation>
    </message>
    <message>
        <source>Kein eigener Port angegeben</source>
        <translation>No local port given</translation>
    </message>
    <message>
        <source>„%1“ ist keine gültige Portnummer</source>
        <translation>“%1” is not a valid port number</translation>
    </message>
    <message>
        <source>Kein Port der Gegenstelle angegeben</source>
        <translation>No remote port given</translation>
    </message>
    <message>
        <source>„%1“ ist keine gültige Portnummer der Gegenstelle</source>
        <translation>“%1” is not a valid remote port number</translation>
    </message>
    <message>
        <source>Keine Adresse der Gegenstelle angegeben</source>
        <translation>No remote address given</translation>
    </message>
    <message>
        <source>Gegenstelle %1 ist %2, die eigene Adresse %3</source>
        <translation>Remote station %1 is %2, the local address %3</translation>
    </message>
</context>
</TS>
