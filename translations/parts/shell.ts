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
</context>
<context>
    <name>TConsoleSheet</name>
    <message>
        <source>Konsole</source>
        <translation>Console</translation>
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
        <source>Fehler beim Speichern: Datei kann nicht geöffnet werden.</source>
        <translation>Saving failed: the file cannot be opened.</translation>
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
        <source>„%1“ existiert bereits.
Soll die Datei ersetzt werden?</source>
        <translation>“%1” already exists.
Do you want to replace it?</translation>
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

Licence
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
        <source>Geht ein serielles Gerät verloren, wird jede Sekunde neu verbunden, bis es wieder da ist.</source>
        <translation>If a serial device is lost, a reconnect is tried every second until it is back.</translation>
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
        <translation>+ Analogue gauge</translation>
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
        <translation>+ Multi time chart</translation>
    </message>
    <message>
        <source>+ Fernanzeige</source>
        <translation>+ Remote label</translation>
    </message>
    <message>
        <source>+ Zeichenausgabe</source>
        <translation>+ String sender</translation>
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
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Die Datei kann nicht gelesen werden.</source>
        <translation>The file cannot be read.</translation>
    </message>
    <message>
        <source>Die Datei enthält kein Pultora-Projekt.</source>
        <translation>The file does not contain a Pultora project.</translation>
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
    <name>uTermSheet</name>
    <message>
        <source>… %1 Einträge ausgelassen …</source>
        <translation>… %1 entries skipped …</translation>
    </message>
</context>
</TS>
