<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="de_DE">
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
    <name>uPXTimeChart</name>
    <message>
        <source>Fehler beim Speichern: Datei kann nicht geöffnet werden.</source>
        <translation>Error while saving: the file cannot be opened.</translation>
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
        <source>Verbindungsaufbau abgebrochen</source>
        <translation>Connection attempt cancelled</translation>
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
